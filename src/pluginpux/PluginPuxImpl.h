#pragma once

#include "pluginpux/FairMutex.h"

#include "rpc/Client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kor {

/// The plugin's private state, which all its threads share. The handlers that the host keeps hold
/// a weak reference to it, so a request in flight may keep it beyond the plugin's end.
///
/// Of the host's code, only the logger is ever called under `clientMutex`.
struct PluginPUXImpl {
    /// Installs a new client for the given service and gives it three seconds to connect. Either
    /// way it goes on trying. Logs a failure, and throws if the address is not numeric.
    void openRpcClient(const std::string& ip, std::uint16_t port);

    /// Closes the client, which fails the calls that wait on it, and connects a new one. False if
    /// that takes more than three seconds. False at once, and nothing is closed, if the plugin is
    /// not started or no new client can be made.
    bool reconnectRpcClient();

    /// A call in flight keeps the client alive until it ends.
    void dropRpcClient();

    /// Null if the plugin is not started, or is stopping.
    std::shared_ptr<rpc::Client> currentRpcClient();

    // Guarded by `clientMutex`.
    std::shared_ptr<rpc::Client> rpcClient;
    std::string serviceHost = "127.0.0.1";
    std::uint16_t servicePort = 80;

    std::thread payloadThread;         ///< Guarded by `lifecycleMutex`.
    std::atomic<bool> running = false; ///< The payload thread goes on while this holds.

    /// While the service is away, each pushed message holds this for five seconds, and the next one
    /// is already waiting. Requests and `stop` must get their turn in between.
    FairMutex clientMutex;

    // The payload thread's pause between two passes.
    std::condition_variable waitCondition;
    std::mutex waitMutex;
    std::chrono::milliseconds waitInterval{5};

    std::mutex lifecycleMutex;            ///< Held by `start` and `stop` throughout; taken first.
    std::atomic<bool> stopping = false;   ///< From the beginning of `stop` to the next `start`.
    std::atomic<bool> pluginGone = false; ///< The plugin object has been destroyed.
};

/// An argument like any other, and not the same as none.
inline constexpr std::string_view emptyText;

/// Synchronous calls under one hold of `clientMutex`. While it lives the client is not replaced,
/// and no other such call comes in between. Without a client, a call fails at once.
///
/// A hold that begins while the plugin is stopping has no client. One that began before keeps it,
/// so calls that belong together are not cut in half.
class LockedClient {
public:
    explicit LockedClient(PluginPUXImpl& impl);

    bool hasClient() const { return held != nullptr; }

    bool isConnected() const { return hasClient() && held->isConnected(); }

    std::string callForString(std::string_view name, rpc::Argument argument = std::nullopt) const {
        return client().callForString(name, argument);
    }

    bool callForBool(std::string_view name, rpc::Argument argument = std::nullopt) const {
        return client().callForBool(name, argument);
    }

private:
    rpc::Client& client() const;

    std::unique_lock<FairMutex> lock;
    rpc::Client* held; ///< After `lock`, under which it is read.
};

/// Asks the service, and takes any failure for a no.
bool isRouteKnownToRun(PluginPUXImpl& impl);

} // namespace kor
