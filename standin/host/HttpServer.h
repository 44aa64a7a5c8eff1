#pragma once

#include "kor/WebApiBasic.h"

#include <Poco/Net/ServerSocket.h>

#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>

namespace standin {

/// Poco's HTTP server connections, a thread each, behind the host's route registry. One thread
/// registers the routes and then calls `start`; the others only read them.
///
/// It does its own accepting because Poco's `HTTPServer::stopAll` misses a connection that is just
/// beginning, and lets a stalled client hold it up.
class HttpServer final : public kor::WebApiBasic {
public:
    /// Binds the port. Connections wait there until `start`.
    HttpServer(const std::string& address, std::uint16_t port);

    void apiRegist(std::string route, Handler handler) override;

    void start();

    /// Lets the running requests finish, and closes all connections.
    void stop() { acceptThread = {}; }

private:
    void acceptConnections(const std::stop_token& stop);

    std::unordered_map<std::string, Handler> routes;
    Poco::Net::ServerSocket socket;
    std::jthread acceptThread;
};

} // namespace standin
