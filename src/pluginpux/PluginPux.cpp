#include "pluginpux/PluginPux.h"

#include "pluginpux/BestEffort.h"
#include "pluginpux/HostMessage.h"
#include "pluginpux/Identity.h"
#include "pluginpux/Log.h"
#include "pluginpux/MqttBridge.h"
#include "pluginpux/PayloadRelay.h"
#include "pluginpux/PluginPuxImpl.h"
#include "pluginpux/RouteMonitor.h"
#include "pluginpux/WebBridge.h"

#include <Poco/Path.h>

#include <filesystem>
#include <stdexcept>

namespace kor {
namespace {

constexpr std::uint16_t lowestServicePort = 1024;
constexpr const char* routeFolder = "/mnt/sdcard/route/";

std::string programFolder() {
    return Poco::Path(std::filesystem::read_symlink("/proc/self/exe").string()).parent().toString();
}

void checkServiceAddress(const std::string& ip, std::uint16_t port) {
    if (ip.empty() || port < lowestServicePort) {
        logError("[PluginPUX] Invalid params: ip='%s' port=%u", ip, port);
        throw std::invalid_argument("ip/port invalid");
    }
}

SendToHost senderFor(PluginPUX& plugin) {
    return [&plugin](Poco::JSON::Object::Ptr message) {
        plugin.sendMessageToMicroService(std::move(message));
    };
}

void startPayloadThread(PluginPUXImpl& impl, SendToHost sendToHost) {
    impl.running = true;
    if (!impl.payloadThread.joinable()) {
        impl.payloadThread = std::thread(payloadMessageLoop, std::ref(impl), std::move(sendToHost));
    }
}

/// Ends the payload thread, and then the connection that it uses.
void shutDown(PluginPUXImpl& impl) {
    impl.stopping = true;
    impl.running = false;
    impl.waitCondition.notify_all(); // If the thread misses this, its short wait ends anyway.
    if (impl.payloadThread.joinable()) {
        impl.payloadThread.join();
    }
    impl.dropRpcClient();
}

} // namespace

std::shared_ptr<PluginPUX> PluginPUX::createInstance() {
    return std::shared_ptr<PluginPUX>(new PluginPUX);
}

PluginPUX::PluginPUX() : impl(std::make_shared<PluginPUXImpl>()) {
    type = pluginType;
    appDir = programFolder();
    guid = pluginGuid;
}

PluginPUX::~PluginPUX() {
    impl->pluginGone = true;
    shutDown(*impl);
}

void PluginPUX::start(std::shared_ptr<WebApiBasic> hostWebApi,
                      std::shared_ptr<MqttClient> hostMqttClient, std::string ip,
                      std::uint16_t servicePort) {
    try {
        const std::lock_guard lock(impl->lifecycleMutex);
        checkServiceAddress(ip, servicePort);
        PluginBase::start(std::move(hostWebApi), std::move(hostMqttClient), ip, servicePort);
        impl->stopping = false;
        impl->openRpcClient(ip, servicePort);
        installWebApis();
        installMqttApis();
        startPayloadThread(*impl, senderFor(*this));
        logInformation("[PluginPUX] Started");
    } catch (const std::exception& error) {
        bestEffort([&] {
            logError("Connect to pux micro service failed, address: %s, port: %u, reason: %s", ip,
                     servicePort, error.what());
        });
    }
}

void PluginPUX::stop() {
    const std::lock_guard lock(impl->lifecycleMutex);
    shutDown(*impl);
    if (mqttClient) {
        unsubscribeCommands(*mqttClient);
    }
}

void PluginPUX::pushMessage(std::string text) {
    RouteMonitor(*impl, routeFolder, senderFor(*this)).handleMessage(text);
}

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

void PluginPUX::installWebApis() {
    if (webApi) {
        registerRoutes(*webApi, impl);
    }
}

void PluginPUX::installMqttApis() {
    if (mqttClient) {
        subscribeCommands(mqttClient, impl);
    }
}

bool PluginPUX::reconnectRpcClient() {
    return impl->reconnectRpcClient();
}

} // namespace kor
