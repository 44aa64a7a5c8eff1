#include "host/HttpServer.h"

#include "host/ConsoleLog.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/HTTPServerParams.h>

#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <limits>
#include <list>
#include <sstream>
#include <stdexcept>

namespace standin {

using namespace Poco::Net;
using namespace std::chrono_literals;

namespace {

/// What a connection needs of its server.
struct Site {
    const std::unordered_map<std::string, kor::WebApiBasic::Handler>& routes;
    std::stop_token stop;
};

constexpr int backlog = 1024;
constexpr long sendTimeoutSeconds = 5; // Or a client that stops reading holds up `stop` for good.

bool hasUnreadableBody(const HTTPServerRequest& request) {
    if (request.has(HTTPMessage::TRANSFER_ENCODING)) {
        return !request.getChunkedTransferEncoding();
    }
    return request.hasContentLength() && request.getContentLength64() < 0;
}

void refuse(HTTPServerResponse& response, HTTPResponse::HTTPStatus status) {
    response.setStatusAndReason(status);
    response.send();
}

class Router : public HTTPRequestHandler {
public:
    explicit Router(const Site& served) : site(served) {}

    void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
        if (hasUnreadableBody(request)) {
            response.setKeepAlive(false);
            refuse(response, HTTPResponse::HTTP_BAD_REQUEST);
            return;
        }
        // Poco would take such a POST's body to last until the client hangs up.
        if (!request.hasContentLength() && !request.getChunkedTransferEncoding()) {
            request.stream().rdbuf(&noBody);
        }
        // Poco loses track of where such a body ends, at a trailer or a bad chunk.
        if (request.has(HTTPMessage::TRANSFER_ENCODING)) {
            response.setKeepAlive(false);
        }
        // Handlers state no length, so only chunks let the connection live on.
        if (request.getVersion() == HTTPMessage::HTTP_1_1) {
            response.setChunkedTransferEncoding(true);
        } else {
            response.setKeepAlive(false);
        }

        const std::string& uri = request.getURI();
        const auto route = site.routes.find(uri.substr(0, uri.find('?')));
        if (route != site.routes.end()) {
            route->second(request, response, {});
        } else {
            refuse(response, HTTPResponse::HTTP_NOT_FOUND);
        }

        // What is left of the body must not be taken for the next request.
        request.stream().ignore(std::numeric_limits<std::streamsize>::max());
        if (request.stream().bad() || site.stop.stop_requested()) {
            response.setKeepAlive(false);
        }
    }

private:
    const Site& site;
    std::stringbuf noBody;
};

class RouterFactory : public HTTPRequestHandlerFactory {
public:
    explicit RouterFactory(const Site& served) : site(served) {}

    HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
        return new Router(site);
    }

private:
    const Site& site;
};

/// Serves one client, on a thread that the destructor waits for.
class Connection {
public:
    Connection(StreamSocket client, const Site& site) {
        client.setNoDelay(true);
        client.setSendTimeout({sendTimeoutSeconds, 0});
        descriptor = dup(client.impl()->sockfd());
        if (descriptor < 0) {
            throw std::runtime_error("out of descriptors");
        }
        try {
            served = std::async(std::launch::async, [this, client, &site] { serve(client, site); });
        } catch (...) {
            close(descriptor);
            throw;
        }
    }

    ~Connection() {
        served.wait();
        close(descriptor);
    }

    bool hasEnded() const { return served.wait_for(0s) == std::future_status::ready; }

    /// Whoever waits for input finds its end, and whoever has a request can still answer it.
    void endInput() const { shutdown(descriptor, SHUT_RD); }

private:
    void serve(const StreamSocket& client, const Site& site) const {
        try {
            HTTPServerConnection(client, new HTTPServerParams, new RouterFactory(site)).run();
        } catch (const std::exception& error) {
            hostLog().debug(std::string("kor-host: an HTTP connection broke: ") + error.what());
        }
        shutdown(descriptor, SHUT_WR);
    }

    int descriptor = -1; ///< A copy, since Poco closes its own without telling.
    std::future<void> served;
};

} // namespace

HttpServer::HttpServer(const std::string& address, std::uint16_t port) {
    try {
        const bool reuseAddress = true;
        const bool reusePort = false; // Or a port in use would be shared in silence.
        socket.bind(SocketAddress(address, port), reuseAddress, reusePort);
        socket.listen(backlog);
    } catch (const Poco::Exception& error) {
        throw std::runtime_error("cannot listen on " + address + ':' + std::to_string(port) + ": " +
                                 error.displayText());
    }
}

void HttpServer::apiRegist(std::string route, Handler handler) {
    routes.insert_or_assign(std::move(route), std::move(handler));
}

void HttpServer::start() {
    acceptThread = std::jthread([this](const std::stop_token& stop) { acceptConnections(stop); });
}

void HttpServer::acceptConnections(const std::stop_token& stop) {
    const Site site{routes, stop};
    std::list<Connection> connections;
    while (!stop.stop_requested()) {
        connections.remove_if(std::mem_fn(&Connection::hasEnded));
        try {
            if (socket.poll(Poco::Timespan(0, 100'000), Socket::SELECT_READ)) {
                connections.emplace_back(socket.acceptConnection(), site);
            }
        } catch (const std::exception& error) {
            hostLog().warning(std::string("kor-host: cannot take a connection: ") + error.what());
            std::this_thread::sleep_for(100ms);
        }
    }
    socket.close();
    for (const Connection& connection : connections) {
        connection.endInput();
    }
}

} // namespace standin
