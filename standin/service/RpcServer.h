#pragma once

#include "rpc/Frame.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

/// A frame that the server received.
struct Request {
    std::size_t connection = 0; ///< Counts the accepted connections, from 1.
    rpc::FrameHeader header;
    std::string bytes;                   ///< The whole frame, as it came.
    std::string api;                     ///< Empty for a heartbeat or an unknown function.
    std::optional<std::string> argument; ///< The first one, if it is a text.
};

/// The micro-service's side of the wire: a TCP server that does what a script tells it.
///
/// The script runs on the server's one thread, for each frame in turn. It may answer at once, or
/// keep the request for any thread to answer later, or never. What is sent to a connection that
/// has ended is dropped.
class RpcServer {
public:
    using Script = std::function<void(RpcServer&, const Request&)>;

    /// Port 0 takes a free one.
    explicit RpcServer(Script script, std::uint16_t port = 0,
                       const std::string& address = "127.0.0.1");
    ~RpcServer();

    std::uint16_t port() const;
    std::size_t acceptedConnections() const;
    std::size_t openConnections() const;

    void answer(const Request& request, std::string_view result);
    void answerBool(const Request& request, bool result);
    void fail(const Request& request, std::string_view errorText);
    void sendRaw(const Request& request, std::string bytes);

    /// Closes every connection, after what has been sent to it.
    void hangUp();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace standin
