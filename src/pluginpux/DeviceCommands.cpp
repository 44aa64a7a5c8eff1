#include "pluginpux/DeviceCommands.h"

#include "pluginpux/Identity.h"
#include "pluginpux/Json.h"

#include <Poco/JSON/Array.h>

namespace kor {

using Poco::JSON::Object;

namespace {

constexpr const char* targetPluginGuid = "{71003D6A-4AA2-4C11-A8EA-A4971EDECEB8}";
constexpr const char* payloadSerial = "070902050101202504181000";

Object::Ptr deviceCommand(const char* operation, int msgId, const Object::Ptr& parameters) {
    Poco::JSON::Array::Ptr receivers = new Poco::JSON::Array;
    receivers->add(targetPluginGuid);
    return makeJsonObject({
        {"api", operation},
        {"interface", operation},
        {"msg_id", msgId},
        {"seq", 0},
        {"guid", pluginGuid},
        {"to", receivers},
        {"data", makeJsonObject({{"message", makeJsonObject({{"data", parameters}})}})},
    });
}

} // namespace

Object::Ptr megaphoneCommand() {
    const Object::Ptr parameters = makeJsonObject({
        {"cmd", 4},
        {"isRecycle", 0},
        {"para0", 5},
        {"para1", 0},
        {"para2", 0},
        {"payloadSN", payloadSerial},
        {"url", ""},
        {"voiceData", ""},
    });
    return deviceCommand("sendMegaphoneControlCmd", 7, parameters);
}

Object::Ptr searchlightCommand() {
    const Object::Ptr parameters = makeJsonObject({
        {"cmd", 2},
        {"para0", 0},
        {"para1", 0},
        {"para2", 0},
        {"payloadSN", payloadSerial},
    });
    return deviceCommand("sendSearchLightControlCmd", 8, parameters);
}

} // namespace kor
