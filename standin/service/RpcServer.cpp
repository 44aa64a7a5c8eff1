#include "service/RpcServer.h"

#include "pluginpux/ApiTable.h"

#include <asio/dispatch.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <msgpack.hpp>

#include <atomic>
#include <map>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace standin {

using asio::ip::tcp;

namespace {

std::string apiNamed(std::uint32_t functionId) {
    static const auto names = [] {
        std::unordered_map<std::uint32_t, std::string_view> byId;
        for (const kor::Api& api : kor::apiTable) {
            byId.emplace(rpc::hashFunctionName(api.name), api.name);
        }
        for (const char* name : {"isControlRouteRunning", "startControlRoute"}) {
            byId.emplace(rpc::hashFunctionName(name), name);
        }
        return byId;
    }();
    const auto found = names.find(functionId);
    return std::string(found == names.end() ? "" : found->second);
}

std::optional<std::string> firstArgument(std::string_view body) {
    try {
        return msgpack::unpack(body.data(), body.size())->as<std::vector<std::string>>().at(0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename Value>
std::string replyFrame(const Request& request, int code, const Value& value) {
    msgpack::sbuffer body;
    msgpack::pack(body, std::make_tuple(code, value));
    const rpc::HeaderBytes header = rpc::encodeHeader({
        .bodyLength = static_cast<std::uint32_t>(body.size()),
        .requestId = request.header.requestId,
    });
    return std::string(header.data(), header.size()).append(body.data(), body.size());
}

struct Session {
    std::size_t number;
    tcp::socket socket;
    rpc::FrameReader reader{};
    std::string unsent{};

    void flush() {
        std::error_code ignored; // The read notices a connection that has ended.
        asio::write(socket, asio::buffer(std::exchange(unsent, {})), ignored);
    }
};

} // namespace

/// All but the counters belongs to `thread` once that runs.
struct RpcServer::State {
    State(RpcServer& owner, Script behaviour, const tcp::endpoint& endpoint)
        : server(owner), script(std::move(behaviour)), acceptor(ioContext, endpoint),
          port(acceptor.local_endpoint().port()) {}

    void accept() {
        acceptor.async_accept([this](std::error_code error, tcp::socket socket) {
            if (!error) {
                socket.set_option(tcp::no_delay(true), error);
                const auto session =
                    std::make_shared<Session>(Session{accepted + 1, std::move(socket)});
                sessions.emplace(session->number, session);
                open = sessions.size();
                ++accepted;
                read(session);
            }
            accept();
        });
    }

    void read(const std::shared_ptr<Session>& session) {
        const std::span<char> space = session->reader.freeSpace();
        session->socket.async_read_some(asio::buffer(space.data(), space.size()),
                                        [this, session](std::error_code error, std::size_t count) {
                                            session->reader.commit(count);
                                            onRead(session, error);
                                        });
    }

    void onRead(const std::shared_ptr<Session>& session, std::error_code error) {
        if (error) {
            sessions.erase(session->number);
            open = sessions.size();
            return;
        }
        while (const auto header = session->reader.header()) {
            const auto body = session->reader.pop();
            if (!body || !session->socket.is_open()) {
                break;
            }
            const std::string frame(body->data() - rpc::headerLength, body->end());
            script(server, {session->number, *header, frame, apiNamed(header->functionId),
                            firstArgument(*body)});
        }
        read(session);
    }

    /// What the script sends for the frames of one read goes out in one write.
    void send(std::size_t connection, std::string_view bytes) {
        if (const auto found = sessions.find(connection); found != sessions.end()) {
            if (found->second->unsent.empty()) {
                asio::post(ioContext, [session = found->second] { session->flush(); });
            }
            found->second->unsent += bytes;
        }
    }

    RpcServer& server;
    Script script;
    asio::io_context ioContext;
    tcp::acceptor acceptor;
    const std::uint16_t port;
    std::map<std::size_t, std::shared_ptr<Session>> sessions;
    std::atomic<std::size_t> accepted = 0;
    std::atomic<std::size_t> open = 0;
    std::thread thread;
};

RpcServer::RpcServer(Script script, std::uint16_t port, const std::string& address)
    : state(std::make_unique<State>(*this, std::move(script),
                                    tcp::endpoint(asio::ip::make_address(address), port))) {
    state->accept();
    state->thread = std::thread([this] { state->ioContext.run(); });
}

RpcServer::~RpcServer() {
    state->ioContext.stop();
    state->thread.join();
}

std::uint16_t RpcServer::port() const {
    return state->port;
}

std::size_t RpcServer::acceptedConnections() const {
    return state->accepted;
}

std::size_t RpcServer::openConnections() const {
    return state->open;
}

void RpcServer::answer(const Request& request, std::string_view result) {
    sendRaw(request, replyFrame(request, 0, result));
}

void RpcServer::answerBool(const Request& request, bool result) {
    sendRaw(request, replyFrame(request, 0, result));
}

void RpcServer::fail(const Request& request, std::string_view errorText) {
    sendRaw(request, replyFrame(request, 1, errorText));
}

void RpcServer::sendRaw(const Request& request, std::string bytes) {
    asio::dispatch(state->ioContext, [this, to = request.connection, sent = std::move(bytes)] {
        state->send(to, sent);
    });
}

void RpcServer::hangUp() {
    asio::dispatch(state->ioContext, [this] {
        for (const auto& [number, session] : state->sessions) {
            session->flush();
            session->socket.close();
        }
    });
}

} // namespace standin
