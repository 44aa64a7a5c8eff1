#include "pluginpux/HostMessage.h"

#include "pluginpux/Json.h"

namespace kor {
namespace {

template <typename Field>
void readMember(const Poco::JSON::Object& object, const std::string& key, Field& field) {
    if (object.has(key)) {
        field = object.getValue<Field>(key);
    }
}

/// Poco throws on writing a null pointer, but writes an empty value as JSON null.
template <typename Pointer>
Poco::Dynamic::Var orJsonNull(const Pointer& pointer) {
    return pointer ? Poco::Dynamic::Var(pointer) : Poco::Dynamic::Var();
}

} // namespace

HostMessage messageFromJson(const Poco::JSON::Object& object) {
    HostMessage message;
    readMember(object, "api", message.api);
    message.data = object.getObject("data");
    readMember(object, "guid", message.guid);
    readMember(object, "interface", message.interface);
    readMember(object, "msg_id", message.msgId);
    readMember(object, "seq", message.seq);
    message.to = object.getArray("to");
    return message;
}

HostMessage messageFromJson(Poco::JSON::Object::Ptr object) {
    return messageFromJson(*object); // Poco's pointers check for null.
}

std::string messageToJson(const HostMessage& message) {
    return stringifyVar(*makeJsonObject({
        {"api", message.api},
        {"data", orJsonNull(message.data)},
        {"guid", message.guid},
        {"interface", message.interface},
        {"msg_id", message.msgId},
        {"seq", message.seq},
        {"to", orJsonNull(message.to)},
    }));
}

} // namespace kor
