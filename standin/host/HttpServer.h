#pragma once

#include "kor/WebApiBasic.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace standin {

/// Poco's HTTP server behind the host's route registry. One thread registers the routes and then
/// calls `start`; the server's threads only read them.
class HttpServer final : public kor::WebApiBasic {
public:
    /// Binds the port. Connections wait there until `start`.
    HttpServer(const std::string& address, std::uint16_t port);
    ~HttpServer() override { stop(); }

    void apiRegist(std::string route, Handler handler) override;

    void start();

    /// Lets the running requests finish, and closes all connections.
    void stop();

private:
    class Router;
    class RouterFactory;
    class ConnectionFactory;
    class Connection;

    std::unordered_map<std::string, Handler> routes;

    // Poco's own `stopAll` misses a connection that is just beginning, and lets a stalled client
    // hold it up. So the connections are tracked here.
    std::mutex mutex; ///< Guards `descriptors`, and the change of `stopping`.
    std::set<int> descriptors;
    std::atomic<bool> stopping = false;

    Poco::Net::ServerSocket socket;
    Poco::ThreadPool threads;
    std::optional<Poco::Net::TCPServer> server;
};

} // namespace standin
