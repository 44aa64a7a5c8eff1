#include "pluginpux/PluginPux.h"

#include "pluginpux/BestEffort.h"
#include "pluginpux/HostMessage.h"
#include "pluginpux/Identity.h"
#include "pluginpux/Log.h"

#include <Poco/Path.h>

#include <filesystem>

namespace kor {
namespace {

std::string programFolder() {
    return Poco::Path(std::filesystem::read_symlink("/proc/self/exe").string()).parent().toString();
}

} // namespace

std::shared_ptr<PluginPUX> PluginPUX::createInstance() {
    return std::shared_ptr<PluginPUX>(new PluginPUX);
}

PluginPUX::PluginPUX() {
    type = pluginType;
    appDir = programFolder();
    guid = pluginGuid;
}

void PluginPUX::stop() {}

void PluginPUX::pushMessage(std::string /*text*/) {}

void PluginPUX::sendMessageToMicroService(Poco::JSON::Object::Ptr message) {
    try {
        const std::string text = messageToJson(messageFromJson(std::move(message)));
        if (messageCallback) {
            messageCallback(text);
            logInformation("消息已发送: %s", text);
        }
    } catch (const std::exception& error) {
        bestEffort([&] { logError("发送消息失败: %s", error.what()); });
    }
}

} // namespace kor
