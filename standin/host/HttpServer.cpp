#include "host/HttpServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/HTTPServerParams.h>

#include <sys/socket.h>
#include <unistd.h>

#include <limits>
#include <sstream>
#include <stdexcept>

namespace standin {

using namespace Poco::Net;

namespace {

constexpr int maxConnections = 256; // Each has a thread while it is kept alive.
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

} // namespace

class HttpServer::Router : public HTTPRequestHandler {
public:
    explicit Router(HttpServer& server) : owner(server) {}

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
        const auto route = owner.routes.find(uri.substr(0, uri.find('?')));
        if (route != owner.routes.end()) {
            route->second(request, response, {});
        } else {
            refuse(response, HTTPResponse::HTTP_NOT_FOUND);
        }

        // What is left of the body must not be taken for the next request.
        request.stream().ignore(std::numeric_limits<std::streamsize>::max());
        if (request.stream().bad() || owner.stopping) {
            response.setKeepAlive(false);
        }
    }

private:
    HttpServer& owner;
    std::stringbuf noBody;
};

class HttpServer::RouterFactory : public HTTPRequestHandlerFactory {
public:
    explicit RouterFactory(HttpServer& server) : owner(server) {}

    HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
        return new Router(owner);
    }

private:
    HttpServer& owner;
};

class HttpServer::Connection : public HTTPServerConnection {
public:
    Connection(HttpServer& server, const StreamSocket& accepted)
        : HTTPServerConnection(accepted, new HTTPServerParams, new RouterFactory(server)),
          owner(server), descriptor(dup(accepted.impl()->sockfd())) {
        const timeval limit{sendTimeoutSeconds, 0};
        setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

        const std::lock_guard lock(owner.mutex);
        owner.descriptors.insert(descriptor);
        if (owner.stopping) {
            shutdown(descriptor, SHUT_RD);
        }
    }

    ~Connection() override {
        const std::lock_guard lock(owner.mutex);
        owner.descriptors.erase(descriptor);
        close(descriptor);
    }

private:
    HttpServer& owner;
    int descriptor; ///< A copy, since Poco closes its own without telling.
};

class HttpServer::ConnectionFactory : public TCPServerConnectionFactory {
public:
    explicit ConnectionFactory(HttpServer& server) : owner(server) {}

    TCPServerConnection* createConnection(const StreamSocket& accepted) override {
        return new Connection(owner, accepted);
    }

private:
    HttpServer& owner;
};

HttpServer::HttpServer(const std::string& address, std::uint16_t port)
    : threads(2, maxConnections) {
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
    TCPServerParams::Ptr parameters = new TCPServerParams;
    parameters->setMaxThreads(maxConnections);
    parameters->setMaxQueued(backlog);
    parameters->setThreadIdleTime({1, 0}); // A thread may miss the stop and wait this long.
    server.emplace(new ConnectionFactory(*this), threads, socket, parameters);
    server->start();
}

void HttpServer::stop() {
    if (!server) {
        return;
    }
    server->stop();
    {
        // Whoever waits for input finds its end, and whoever has a request can still answer it.
        const std::lock_guard lock(mutex);
        stopping = true;
        for (const int descriptor : descriptors) {
            shutdown(descriptor, SHUT_RD);
        }
    }
    threads.joinAll();
    server.reset();
}

} // namespace standin
