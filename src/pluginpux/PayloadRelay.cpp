#include "pluginpux/PayloadRelay.h"

#include "pluginpux/BestEffort.h"
#include "pluginpux/Json.h"
#include "pluginpux/Log.h"
#include "pluginpux/PluginPuxImpl.h"

namespace kor {
namespace {

/// Empty if none is queued, if the plugin is stopping, or if the call failed.
std::string fetchMessage(PluginPUXImpl& impl) {
    try {
        const LockedClient service(impl);
        return service.hasClient() ? service.callForString("getPayloadMessage", emptyText) : "";
    } catch (const std::exception& error) {
        logWarning("getPayloadMessage 异常: %s", error.what());
        return {};
    }
}

void relayMessage(const std::string& message, const SendToHost& sendToHost) {
    try {
        sendToHost(parseJsonObject(message));
    } catch (const Poco::Exception& error) {
        logWarning("载荷 JSON 解析失败: %s", error.displayText());
    } catch (const std::exception& error) {
        logWarning("载荷 JSON 解析异常: %s", error.what());
    }
}

void drainMessages(PluginPUXImpl& impl, const SendToHost& sendToHost) {
    while (impl.running) {
        const std::string message = fetchMessage(impl);
        if (message.empty()) {
            return;
        }
        relayMessage(message, sendToHost);
    }
}

void runPass(PluginPUXImpl& impl, const SendToHost& sendToHost) {
    try {
        const bool ready = LockedClient(impl).isConnected();
        if (ready && isRouteKnownToRun(impl)) {
            drainMessages(impl, sendToHost);
        }
    } catch (const std::exception& error) {
        logWarning("载荷消息线程异常: %s", error.what());
    }
}

} // namespace

void payloadMessageLoop(PluginPUXImpl& impl, const SendToHost& sendToHost) {
    while (impl.running) {
        bestEffort([&] { runPass(impl, sendToHost); });

        std::unique_lock lock(impl.waitMutex);
        impl.waitCondition.wait_for(lock, impl.waitInterval, [&] { return !impl.running; });
    }
}

} // namespace kor
