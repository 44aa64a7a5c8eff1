#include "rpc/Client.h"

#include <asio/post.hpp>
#include <asio/write.hpp>

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace rpc {

using asio::ip::tcp;

namespace {

constexpr std::chrono::seconds heartbeatPeriod{5};
constexpr std::uint64_t callbackKindBit = std::uint64_t{1} << 63U;

/// Takes an entry out of a map that `mutex` guards. The node is empty if there was none.
template <typename Map>
auto take(std::mutex& mutex, Map& map, std::uint64_t requestId) {
    const std::lock_guard lock(mutex);
    return map.extract(requestId);
}

} // namespace

/// One attempt, and the connection that comes of it. Each starts on a fresh socket with empty
/// buffers, so nothing of a broken frame can reach the next. Operations in flight keep it alive.
struct Client::Connection {
    explicit Connection(asio::io_context& context) : socket(context) {}

    tcp::socket socket;
    FrameReader reader;
    std::uint64_t callBeingRead = noCall; ///< The id in a header whose body is still to come.
    std::vector<OutboxEntry> beingWritten;
};

// ---------------------------------------------------------------------------------------------
// The I/O thread

/// Returns when the step has run.
void Client::runOnIoThread(std::function<void()> step) {
    std::packaged_task<void()> task(std::move(step));
    std::future<void> done = task.get_future();
    asio::post(ioContext, [queued = std::move(task)]() mutable { queued(); });
    done.wait();
}

/// Makes the completion of an operation on `connection`. It does nothing if that one has been
/// closed or replaced in the meantime.
template <typename Completion>
auto Client::ifStillCurrent(Completion completion) {
    return [this, started = connection, completion](auto... results) {
        if (started == connection) {
            completion(results...);
        }
    };
}

Client::Client() : ioThread([this] { ioThreadLoop(); }) {}

Client::~Client() {
    try {
        asio::post(ioContext, [this] {
            stopping = true;
            closeConnection();
            reconnectTimer.cancel();
            heartbeatTimer.cancel();
        });
    } catch (...) {
        ioContext.stop(); // Out of memory. The members' destructors close what is open.
    }
    stopIoThread();
}

void Client::ioThreadLoop() {
    // An exception that left this thread would end the host. A step that threw, for want of memory,
    // has left its work half done, so the connection starts over.
    for (bool stepFailed = false;; stepFailed = true) {
        try {
            if (stepFailed) {
                onConnectionError(asio::error::no_memory);
            }
            ioContext.run();
            return;
        } catch (...) {
        }
    }
}

void Client::stopIoThread() {
    workGuard.reset();
    ioThread.join();
}

// ---------------------------------------------------------------------------------------------
// Connecting and closing

void Client::setConnectTimeoutMs(std::uint64_t milliseconds) {
    asio::post(ioContext, [this, milliseconds] {
        connectTimeoutMs = std::chrono::milliseconds(milliseconds);
    });
}

void Client::enableAutoReconnect(bool enable) {
    asio::post(ioContext, [this, enable] {
        autoReconnect = enable;
        reconnectsLeft = std::numeric_limits<std::int32_t>::max();
    });
}

bool Client::connect(const std::string& peerHost, std::uint16_t peerPort, bool tls,
                     std::uint64_t waitSeconds) {
    if (tls) {
        throw std::invalid_argument("TLS is not supported");
    }
    const tcp::endpoint endpoint = fixPeer(peerHost, peerPort);
    if (connected) {
        return true;
    }
    asio::post(ioContext, [this, endpoint] {
        peer = endpoint;
        asyncReconnect();
    });
    return waitForConnect(std::chrono::seconds(waitSeconds));
}

tcp::endpoint Client::fixPeer(const std::string& peerHost, std::uint16_t peerPort) {
    const std::lock_guard lock(connectMutex);
    if (port == 0) {
        host = peerHost;
        port = peerPort;
    }
    return {asio::ip::make_address(host), port};
}

bool Client::waitForConnect(std::chrono::seconds limit) {
    std::unique_lock lock(connectMutex);
    return connectCondition.wait_for(lock, limit, [this] { return isConnected(); });
}

/// The only way to an attempt: one at a time, and no sooner than the last one allows.
void Client::asyncReconnect() {
    if (stopping || !peer || connection || attemptScheduled) {
        return;
    }
    reconnectTimer.expires_at(nextAttemptAt);
    reconnectTimer.async_wait([this](std::error_code) {
        attemptScheduled = false;
        if (!stopping) {
            asyncConnect();
        }
    });
    attemptScheduled = true;
}

void Client::asyncConnect() {
    nextAttemptAt = std::chrono::steady_clock::now() + connectTimeoutMs;
    connection = std::make_shared<Connection>(ioContext);
    {
        const std::lock_guard lock(writeMutex);
        outboxOpen = true;
    }
    // This opens the socket for the peer's address family.
    connection->socket.async_connect(
        *peer, ifStillCurrent([this](std::error_code error) { onConnectDone(error); }));
}

void Client::onConnectDone(std::error_code error) {
    if (error) {
        resetSocket(); // The calls made meanwhile lose their frames, but go on waiting.
        if (reconnectsLeft > 0) {
            --reconnectsLeft;
            asyncReconnect();
        }
        return;
    }

    // Otherwise a frame waits some 40 ms behind an unanswered one, such as a heartbeat. A socket
    // that refuses the option is broken, which the read reports.
    std::error_code ignored;
    connection->socket.set_option(tcp::no_delay(true), ignored);
    {
        const std::lock_guard lock(connectMutex);
        connected = true;
    }
    readFrames();
    resendSubscriptions();
    writeFrames();
    connectCondition.notify_all();
}

void Client::onConnectionError(std::error_code error) {
    // The call whose reply was cut short ends apart from the others, with an empty reply.
    const std::uint64_t cutShort = connection ? connection->callBeingRead : noCall;
    closeConnection(cutShort);
    dispatchReply(cutShort, error, {});

    if (errorCallback) {
        errorCallback(error);
    }
    if (autoReconnect) {
        asyncReconnect();
    }
}

void Client::close() {
    runOnIoThread([this] {
        if (connected) {
            closeConnection();
        }
    });
}

/// Takes the connection down and ends all waiting calls, except for the one with the given id.
void Client::closeConnection(std::uint64_t sparedCall) {
    const std::lock_guard lock(callMutex);
    connected = false;
    resetSocket();
    clearPending(sparedCall);
}

/// Under `callMutex`. A promise that is dropped wakes its caller with an error.
void Client::clearPending(std::uint64_t sparedCall) {
    const auto isDropped = [sparedCall](const auto& call) { return call.first != sparedCall; };
    std::erase_if(callbackCalls, isDropped);
    std::erase_if(pendingCalls, isDropped);
}

/// Gives up the socket, and the frames that were meant for it.
void Client::resetSocket() {
    if (const ConnectionPtr old = std::exchange(connection, nullptr)) {
        std::error_code ignored;
        old->socket.shutdown(tcp::socket::shutdown_both, ignored);
        old->socket.close(ignored);
    }
    const std::lock_guard lock(writeMutex);
    outboxOpen = false;
    outbox.clear();
}

// ---------------------------------------------------------------------------------------------
// The heartbeat

void Client::enableHeartbeat(bool enable) {
    asio::post(ioContext, [this, enable] {
        heartbeatEnabled = enable;
        armHeartbeat();
    });
}

void Client::armHeartbeat() {
    heartbeatTimer.expires_after(heartbeatPeriod); // Cancels an earlier wait.
    if (heartbeatEnabled && !stopping) {
        heartbeatTimer.async_wait([this](std::error_code cancelled) {
            if (!cancelled) {
                onHeartbeat();
            }
        });
    }
}

void Client::onHeartbeat() {
    armHeartbeat();
    if (heartbeatEnabled && connected) {
        queueFrame(noCall, RequestType::call, msgpack::sbuffer(0), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

void Client::queueFrame(std::uint64_t requestId, RequestType type, msgpack::sbuffer body,
                        std::uint32_t functionId) {
    if (body.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the body does not fit in a frame");
    }
    const FrameHeader header{type, static_cast<std::uint32_t>(body.size()), requestId, functionId};

    const std::lock_guard lock(writeMutex);
    if (!outboxOpen) {
        return;
    }
    if (outbox.empty()) {
        asio::post(ioContext, [this] { writeFrames(); });
    }
    outbox.push_back({encodeHeader(header), std::move(body)});
}

/// Moves all queued frames into one write. If that cannot start now, the end of the attempt or of
/// the write in flight comes back here.
void Client::writeFrames() {
    if (!connected || !connection->beingWritten.empty()) {
        return;
    }
    {
        const std::lock_guard lock(writeMutex);
        connection->beingWritten.swap(outbox);
    }
    if (connection->beingWritten.empty()) {
        return;
    }

    std::vector<asio::const_buffer> buffers;
    buffers.reserve(2 * connection->beingWritten.size());
    for (const OutboxEntry& frame : connection->beingWritten) {
        buffers.emplace_back(frame.header.data(), frame.header.size());
        buffers.emplace_back(frame.body.data(), frame.body.size());
    }
    asio::async_write(
        connection->socket, buffers,
        ifStillCurrent([this](std::error_code error, std::size_t) { onWriteDone(error); }));
}

void Client::onWriteDone(std::error_code error) {
    if (error) {
        onConnectionError(error);
        return;
    }
    connection->beingWritten.clear();
    writeFrames();
}

void Client::resendSubscriptions() {
    for (const auto& [key, token] : subscriptionKeys) {
        sendSubscribe(key, token);
    }
}

void Client::sendSubscribe(const std::string& key, const std::string& token) {
    queueFrame(noCall, RequestType::subscription, packCallArguments({key, token}),
               hashFunctionName(key));
}

// ---------------------------------------------------------------------------------------------
// Reading

void Client::readFrames() {
    const std::span<char> space = connection->reader.freeSpace();
    connection->socket.async_read_some(
        asio::buffer(space.data(), space.size()),
        ifStillCurrent([this](std::error_code error, std::size_t count) { onRead(error, count); }));
}

void Client::onRead(std::error_code error, std::size_t count) {
    if (!error) {
        connection->reader.commit(count);
        error = dispatchFrames();
    } else if (!connection->reader.header()) {
        onHeaderReadFailed(error);
    }

    if (error) {
        onConnectionError(error);
    } else {
        readFrames();
    }
}

void Client::onHeaderReadFailed(std::error_code error) {
    // One call, so that the line stays whole among those of other threads.
    std::puts(error.message().c_str());
    std::fflush(stdout);

    const std::lock_guard lock(callMutex);
    for (const auto& [requestId, call] : callbackCalls) {
        call->callback(error, {});
    }
}

/// Hands on all whole frames, up to one that the connection must end over.
std::error_code Client::dispatchFrames() {
    connection->callBeingRead = noCall;
    while (const auto header = connection->reader.header()) {
        if (header->bodyLength == 0 || header->bodyLength >= maxBodyLength) {
            return asio::error::message_size;
        }
        const auto body = connection->reader.pop();
        if (!body) {
            connection->callBeingRead = header->requestId;
            break;
        }
        if (header->requestType == RequestType::call) {
            dispatchReply(header->requestId, {}, *body);
        } else if (header->requestType != RequestType::subscription ||
                   !dispatchSubscription(*body)) {
            return asio::error::invalid_argument;
        }
    }
    return {};
}

/// A reply that no call waits for is dropped.
void Client::dispatchReply(std::uint64_t requestId, std::error_code error, std::string_view bytes) {
    if ((requestId & callbackKindBit) == 0) {
        if (auto call = take(callMutex, pendingCalls, requestId)) {
            call.mapped().set_value(error ? CallResult() : CallResult(bytes));
        }
    } else if (const auto call = take(callMutex, callbackCalls, requestId)) {
        CallbackEntry& entry = *call.mapped();
        if (entry.timedOut) {
            entry.callback(asio::error::timed_out, {});
        } else {
            entry.timer.cancel();
            entry.callback(error, bytes);
        }
    }
}

bool Client::dispatchSubscription(std::string_view bytes) {
    try {
        const auto [code, key, data] =
            unpackTuple<std::tuple<int, std::string, std::string>>(bytes);
        if (const auto found = subscriptions.find(key); found != subscriptions.end()) {
            found->second(data);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Calls

CallResult PendingCall::get() {
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The caller gets an exception of its own. The one caught is shared with the I/O thread,
        // by a count in the runtime that ThreadSanitizer cannot see.
        throw std::future_error(std::future_errc::broken_promise);
    }
}

PendingCall Client::callAsync(std::string_view name, Argument argument) {
    msgpack::sbuffer body = argument ? packCallArguments({*argument}) : packCallArguments({});
    const std::uint32_t functionId = hashFunctionName(name);
    std::promise<CallResult> promise;
    std::future<CallResult> future = promise.get_future();

    const std::lock_guard lock(callMutex);
    const std::uint64_t requestId = ++requestCounter;
    pendingCalls.emplace(requestId, std::move(promise));
    queueFrame(requestId, RequestType::call, std::move(body), functionId);
    return {requestId, std::move(future)};
}

CallResult Client::callAndWait(std::string_view name, Argument argument) {
    PendingCall call = callAsync(name, argument);
    if (call.waitFor(defaultCallWaitMs) != std::future_status::ready) {
        take(callMutex, pendingCalls, call.requestId); // Or they pile up while the peer is away.
        throw std::out_of_range("timeout or deferred");
    }
    return call.get();
}

std::string Client::callForString(std::string_view name, Argument argument) {
    return resultAsString(callAndWait(name, argument));
}

bool Client::callForBool(std::string_view name, Argument argument) {
    return resultAsBool(callAndWait(name, argument));
}

} // namespace rpc
