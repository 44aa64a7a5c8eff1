#pragma once

#include "rpc/CallResult.h"
#include "rpc/Frame.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rpc {

inline constexpr std::chrono::milliseconds defaultCallWaitMs{5000};

/// A call's one argument, if it has one. The peer tells no argument from the empty text.
using Argument = std::optional<std::string_view>;

/// A call that has been started. Dropping it does not cancel the call.
struct PendingCall {
    std::uint64_t requestId = 0;
    std::future<CallResult> future;

    std::future_status waitFor(std::chrono::milliseconds limit) const {
        return future.wait_for(limit);
    }

    /// Blocks for the reply, once. Throws std::future_error if the connection ended first.
    CallResult get();
};

/// One TCP connection to the micro-service, with an I/O thread of its own.
///
/// Any thread may call the public functions, several at once.
///
/// A call ends in one of three ways:
///  - Its reply arrives.
///  - The connection ends, and all waiting calls with it. The peer may or may not have run them.
///  - Its caller stops waiting. That is also how a call ends that finds the connection down: its
///    frame goes out if an attempt is under way and succeeds, and is dropped otherwise. Kept for a
///    later attempt, it would reach the aircraft stale.
class Client {
public:
    Client();

    /// Ends the connection, or the attempt at one, and all waiting calls.
    ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// The least time between the starts of two connection attempts. It does not limit an attempt.
    void setConnectTimeoutMs(std::uint64_t milliseconds);

    /// The flag says whether a lost connection is made again. Whatever it says, failed attempts are
    /// retried from now on.
    void enableAutoReconnect(bool enable);

    void enableHeartbeat(bool enable);

    /// Connects, unless that is done or under way, and returns whether it is done. Only success
    /// ends the wait early. The first call fixes the peer for good.
    /// Throws std::system_error if the host is not a numeric address, and std::invalid_argument if
    /// asked for TLS, which this client does not speak.
    bool connect(const std::string& peerHost, std::uint16_t peerPort, bool tls,
                 std::uint64_t waitSeconds);

    /// Ends an established connection and all waiting calls, without reconnecting. Does nothing if
    /// there is none.
    void close();

    bool isConnected() const { return connected; }

    PendingCall callAsync(std::string_view name, Argument argument = std::nullopt);

    /// These throw std::out_of_range if `defaultCallWaitMs` brings no reply, and whatever
    /// `PendingCall::get` and the conversion of the result throw.
    std::string callForString(std::string_view name, Argument argument = std::nullopt);
    bool callForBool(std::string_view name, Argument argument = std::nullopt);

private:
    static constexpr std::uint64_t noCall = 0; ///< The ids of calls start at 1.

    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;

    struct OutboxEntry {
        HeaderBytes header;
        msgpack::sbuffer body;
    };

    /// A call that is answered through a callback. The protocol sets ids aside for these, and
    /// their replies are dispatched, but nothing makes one.
    struct CallbackEntry {
        asio::steady_timer timer;
        std::function<void(std::error_code, std::string_view)> callback;
        bool timedOut = false;
    };

    // On the callers' threads.
    void runOnIoThread(std::function<void()> step);
    void stopIoThread();
    asio::ip::tcp::endpoint fixPeer(const std::string& peerHost, std::uint16_t peerPort);
    bool waitForConnect(std::chrono::seconds limit);
    CallResult callAndWait(std::string_view name, Argument argument);

    // On any thread.
    void queueFrame(std::uint64_t requestId, RequestType type, msgpack::sbuffer body,
                    std::uint32_t functionId);

    // On the I/O thread.
    void ioThreadLoop();
    template <typename Completion>
    auto ifStillCurrent(Completion completion);

    void asyncReconnect();
    void asyncConnect();
    void onConnectDone(std::error_code error);
    void onConnectionError(std::error_code error);
    void closeConnection(std::uint64_t sparedCall = noCall);
    void clearPending(std::uint64_t sparedCall);
    void resetSocket();

    void armHeartbeat();
    void onHeartbeat();

    void writeFrames();
    void onWriteDone(std::error_code error);
    void resendSubscriptions();
    void sendSubscribe(const std::string& key, const std::string& token);

    void readFrames();
    void onRead(std::error_code error, std::size_t count);
    void onHeaderReadFailed(std::error_code error);
    std::error_code dispatchFrames();
    void dispatchReply(std::uint64_t requestId, std::error_code error, std::string_view bytes);
    bool dispatchSubscription(std::string_view bytes);

    asio::io_context ioContext;
    asio::executor_work_guard<asio::io_context::executor_type> workGuard{ioContext.get_executor()};

    // Owned by the I/O thread.
    std::optional<asio::ip::tcp::endpoint> peer; ///< Known once `connect` had a valid address.
    ConnectionPtr connection;                    ///< Established or under way; null when down.
    asio::steady_timer reconnectTimer{ioContext};
    std::chrono::steady_clock::time_point nextAttemptAt;
    std::chrono::milliseconds connectTimeoutMs{1000};
    std::int32_t reconnectsLeft = -1; ///< How many more failed attempts are retried.
    bool attemptScheduled = false;
    bool autoReconnect = false;
    asio::steady_timer heartbeatTimer{ioContext};
    bool heartbeatEnabled = false;
    bool stopping = false;

    // Also owned by the I/O thread. Nothing sets or adds to these.
    std::function<void(std::error_code)> errorCallback;
    std::unordered_map<std::string, std::function<void(std::string_view)>> subscriptions;
    std::set<std::pair<std::string, std::string>> subscriptionKeys;

    std::atomic<bool> connected = false; ///< Written by the I/O thread alone.

    std::mutex connectMutex; ///< Guards the next two, and the wait for `connected`.
    std::string host;
    std::uint16_t port = 0;
    std::condition_variable connectCondition;

    /// Guards the next three. It is taken before `writeMutex`, and the two together make starting
    /// a call and ending a connection atomic: no frame goes out for a call that has already failed.
    std::mutex callMutex;
    std::uint64_t requestCounter = 0;
    std::unordered_map<std::uint64_t, std::promise<CallResult>> pendingCalls;
    std::unordered_map<std::uint64_t, std::shared_ptr<CallbackEntry>> callbackCalls;

    std::mutex writeMutex; ///< Guards the next two.
    std::vector<OutboxEntry> outbox;
    bool outboxOpen = false; ///< There is a `connection` for frames to go out on.

    std::thread ioThread; ///< Last, since it uses all of the above from its start.
};

} // namespace rpc
