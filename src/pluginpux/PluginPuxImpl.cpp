#include "pluginpux/PluginPuxImpl.h"

#include "pluginpux/BestEffort.h"
#include "pluginpux/Log.h"

#include <stdexcept>

namespace kor {
namespace {

constexpr std::uint64_t reconnectPauseMs = 500;
constexpr std::uint64_t connectWaitSeconds = 3;
constexpr bool useTls = false;

std::shared_ptr<rpc::Client> makeRpcClient() {
    auto client = std::make_shared<rpc::Client>();
    client->setConnectTimeoutMs(reconnectPauseMs);
    client->enableAutoReconnect(true);
    client->enableHeartbeat(true);
    return client;
}

/// Asked as a hold of `clientMutex` begins. Each hold may last seconds, and `stop`, which needs the
/// mutex too, must not wait for all that are queued. To them the client is gone already.
bool hasUsableClient(const PluginPUXImpl& impl) {
    return impl.rpcClient && !impl.stopping;
}

} // namespace

void PluginPUXImpl::openRpcClient(const std::string& ip, std::uint16_t port) {
    const std::lock_guard lock(clientMutex);
    serviceHost = ip;
    servicePort = port;
    rpcClient = makeRpcClient();

    bool result = false;
    try {
        result = rpcClient->connect(ip, port, useTls, connectWaitSeconds);
    } catch (const std::exception& error) {
        logError("[PluginPUX] Connect error: %s (ip=%s port=%u)", error.what(), ip, port);
        throw;
    }
    if (const bool connected = rpcClient->isConnected(); !result || !connected) {
        logError("[PluginPUX] Frist connect failed (ip=%s port=%u) result=%s has_connected=%s", ip,
                 port, result, connected);
    }
}

bool PluginPUXImpl::reconnectRpcClient() {
    try {
        const std::lock_guard lock(clientMutex);
        if (!hasUsableClient(*this)) {
            return false;
        }
        auto replacement = makeRpcClient(); // First, since a closed client never reconnects.
        rpcClient->close();
        rpcClient = std::move(replacement);
        return rpcClient->connect(serviceHost, servicePort, useTls, connectWaitSeconds);
    } catch (const std::exception& error) {
        bestEffort([&] { logError("Reconnect RPC client failed: %s", error.what()); });
        return false;
    }
}

void PluginPUXImpl::dropRpcClient() {
    std::shared_ptr<rpc::Client> dropped; // Outlives the lock: its end joins a thread.
    const std::lock_guard lock(clientMutex);
    dropped.swap(rpcClient);
}

std::shared_ptr<rpc::Client> PluginPUXImpl::currentRpcClient() {
    const std::lock_guard lock(clientMutex);
    return hasUsableClient(*this) ? rpcClient : nullptr;
}

LockedClient::LockedClient(PluginPUXImpl& impl)
    : lock(impl.clientMutex), held(hasUsableClient(impl) ? impl.rpcClient.get() : nullptr) {}

rpc::Client& LockedClient::client() const {
    if (!hasClient()) {
        throw std::logic_error("rpc client is null");
    }
    return *held;
}

bool isRouteKnownToRun(PluginPUXImpl& impl) {
    try {
        return LockedClient(impl).callForBool("isControlRouteRunning", emptyText);
    } catch (...) {
        return false;
    }
}

} // namespace kor
