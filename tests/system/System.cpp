/*
 * Starts the host, broker and listener for the system tests and watches them through their output.
 * Each start returns after a sign of readiness in that output, and later checks search the same
 * text again. The broker must start before the listener, which connects to it at once. The checks
 * dereference the process they read, so that process must have been started.
 */
#include "system/System.h"

#include <Poco/Net/SocketStream.h>
#include <Poco/StreamCopier.h>

#include <csignal>

namespace test {

void System::TearDown() {
    if (host) {
        host->signal(SIGTERM);
        EXPECT_EQ(host->wait(), 0);
        // The host's log is shown only for a failed test, without its informational lines.
        if (HasFailure()) {
            for (const std::string& line : linesOf(host->errors())) {
                if (line.find("[Information]") == std::string::npos) {
                    std::cerr << line << '\n';
                }
            }
        }
    }
}

Lines System::hostCommand() const {
    // The order matters: a test replaces the plugin option by its index, 1.
    return {HOST_PATH,
            std::string("--plugin=") + PLUGIN_PATH,
            "--service-host=127.0.0.1",
            "--service-port=" + std::to_string(service.port()),
            "--http-port=" + std::to_string(httpPort.number()),
            "--broker-port=" + std::to_string(brokerPort.number())};
}

void System::startHost() {
    host.emplace(hostCommand());
    // A failed assertion here leaves only this function, and the test itself goes on.
    ASSERT_TRUE(logged("serving HTTP"));
}

void System::startBroker() {
    // Run as root it would change its user, and then outlive a test that crashes.
    const std::string settings = "listener " + std::to_string(brokerPort.number()) +
                                 " 127.0.0.1\nallow_anonymous true\nset_tcp_nodelay true\n"
                                 "user root\nlog_type all\n";
    broker.emplace(Lines{MOSQUITTO_PATH, "-c", folder.write("mosquitto.conf", settings)});
    ASSERT_TRUE(eventually([&] { return occurrences(broker->errors(), " running") > 0; }));
}

void System::startListener() {
    listener.emplace(Lines{"mosquitto_sub", "-h", "127.0.0.1", "-p",
                           std::to_string(brokerPort.number()), "-i", "listener", "-v", "-t",
                           commandTopics[0], "-t", commandTopics[1]});
    // Messages published before this acknowledgement could miss the listener.
    ASSERT_TRUE(
        eventually([&] { return occurrences(broker->errors(), "SUBACK to listener") > 0; }));
}

bool System::logged(const std::string& text) const {
    return eventually([&] { return occurrences(host->errors(), text) > 0; });
}

bool System::subscribed() const {
    // The host's client has no name, so the broker gives it one.
    return eventually([&] {
        return std::ranges::all_of(commandTopics, [&](const std::string& topic) {
            // Matches the generated client name, QoS 0 and the topic. The listener has a fixed
            // name, so its own subscriptions to the same topics cannot pass for the host's.
            return testing::Value(broker->errors(),
                                  testing::ContainsRegex("auto-[-0-9A-F]+ 0 " + topic));
        });
    });
}

bool System::heard(const std::string& text) const {
    return eventually([&] { return occurrences(listener->output(), text) > 0; });
}

std::string System::url(const std::string& api) const {
    return "http://127.0.0.1:" + std::to_string(httpPort.number()) + "/index/api/pux/" + api;
}

Poco::Net::StreamSocket System::connectHttp() const {
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", httpPort.number()));
    // Limits each read, so a silent host cannot block a test forever.
    socket.setReceiveTimeout({patience.count(), 0});
    return socket;
}

void System::publish(const std::string& topic, const std::string& text) const {
    outputOf({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(brokerPort.number()), "-q",
              "1", "-t", topic, "-m", text});
}

// The copy refers to the same connection, which lets callers send through a const socket.
void send(Poco::Net::StreamSocket socket, const std::string& bytes) {
    socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
}

// Reads until the host closes the connection, not just to the end of one reply.
std::string readToEnd(const Poco::Net::StreamSocket& socket) {
    Poco::Net::SocketInputStream stream(socket);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    return text;
}

void echo(RpcServer& server, const Request& call) {
    server.answer(call, call.argument.value_or(""));
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moving on by one character also counts overlapping matches: "aa" occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace test
