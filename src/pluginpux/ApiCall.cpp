#include "pluginpux/ApiCall.h"

#include "pluginpux/Log.h"
#include "pluginpux/PluginPuxImpl.h"

#include <optional>

namespace kor {
namespace {

constexpr int maxTries = 3;

/// The reply, or nothing if the wait ran out.
std::optional<std::string> tryCall(PluginPUXImpl& impl, const Api& api,
                                   std::string_view parameterText) {
    const std::shared_ptr<rpc::Client> client = impl.currentRpcClient();
    if (!client) {
        return clientMissingReply;
    }

    rpc::PendingCall call = client->callAsync(api.name, parameterText);
    logInformation("Call rpc api %s finished", api.name);
    if (call.waitFor(api.waitPerTry) != std::future_status::ready) {
        logError("Call %s timeout, after %d", api.name, api.waitPerTry.count());
        return std::nullopt;
    }

    std::string result = rpc::resultAsString(call.get());
    if (result.empty()) {
        logWarning("Call %s failed, result is empty", api.name);
        return emptyResultReply;
    }
    logInformation("Call %s success, result is %s", api.name, result);
    return result;
}

bool reconnectForRetry(PluginPUXImpl& impl) {
    logWarning("Try to reconnect rpc and retry...");
    return impl.reconnectRpcClient();
}

} // namespace

std::string callApi(PluginPUXImpl& impl, const Api& api, std::string_view parameterText) {
    try {
        for (int tries = 1;; ++tries) {
            if (auto reply = tryCall(impl, api, parameterText)) {
                return std::move(*reply);
            }
            if (tries == maxTries || !reconnectForRetry(impl)) {
                return timeoutReply;
            }
        }
    } catch (...) {
        logError("Call %s failed in catch", api.name);
        return callFailureReply;
    }
}

} // namespace kor
