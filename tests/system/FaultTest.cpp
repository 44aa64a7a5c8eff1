/*
 * Keeps the host under steady load, brings about one fault after another and checks that all
 * traffic flows again each time, then that the host exits cleanly on SIGTERM. Four threads post
 * over HTTP and two more send MQTT commands and telemetry; they share atomic counters with the
 * test's own thread. That thread calls `expectRecovery` before the first fault and after each one,
 * and at the end compares the replies counted with the host's log.
 */
#include "system/System.h"

#include <atomic>
#include <csignal>

namespace test {
namespace {

using namespace std::string_literals;

/// Drives both roads and the pushed messages at once, each from threads of its own.
struct Faults : System {
    /// The reply, or nothing if the connection gave out.
    std::optional<std::string> post(const std::string& body) const {
        try {
            const auto socket = connectHttp();
            // An HTTP/1.0 connection is not kept open by default, so reading to the end stops when
            // the host has answered.
            send(socket, "POST /index/api/pux/addSensor HTTP/1.0\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
            const std::string response = readToEnd(socket);
            const std::size_t headerEnd = response.find("\r\n\r\n");
            if (headerEnd == std::string::npos) {
                return std::nullopt;
            }
            return response.substr(headerEnd + 4);
        } catch (const Poco::Exception&) {
            return std::nullopt;
        }
    }

    void makeRequest(std::atomic<int>& ownAnswers) {
        // No two requests have the same body, so a reply meant for another request matches none of
        // the texts allowed below.
        const std::string body = "request " + std::to_string(++lastId);
        const std::optional<std::string> reply = post(body);
        if (!reply) {
            EXPECT_TRUE(stopSent) << body << " was lost";
            return;
        }
        ++replies;
        // Adds 1 only for the request's own echo. An error reply counts in `replies` but not as a
        // sign of recovery.
        ownAnswers += reply == body;
        EXPECT_THAT(*reply, testing::AnyOf(body, errorReply("rpc call failed"),
                                           errorReply("rpc call timeout"),
                                           errorReply("rpc client is null")));
    }

    int sendCommand() {
        const int id = ++lastId;
        publish(commandTopics[1], envelope("request", "addVehicle", id, "{}"));
        return id;
    }

    void repeat(Clock::duration pause, const std::function<void()>& step) {
        load.emplace_back([pause, step](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                step();
                std::this_thread::sleep_for(pause);
            }
        });
    }

    /// Has the service answer its next HTTP call with these bytes.
    void sendOnce(const std::string& bytes, bool hangUp) {
        // Read before the script is set, since the new connection may come as soon as the bytes
        // are out.
        const std::size_t connections = service.server->acceptedConnections();
        service.intercept("addSensor",
                          [=, done = false](RpcServer& server, const Request& call) mutable {
                              if (std::exchange(done, true)) {
                                  echo(server, call);
                                  return;
                              }
                              server.sendRaw(call, bytes);
                              if (hangUp) {
                                  server.hangUp();
                              }
                          });
        ASSERT_TRUE(
            eventually([&] { return service.server->acceptedConnections() > connections; }, 60s));
    }

    void expectRecovery(const char* fault) {
        SCOPED_TRACE(fault);
        // Stopping the service ends the control route, and without it there would be nothing to
        // relay.
        service.change([](standin::PuxService& state) { state.routeRunning = true; });
        // Every client, since one that still waited would reconnect later and fail other calls.
        for (const std::atomic<int>& ownAnswers : ownAnswersByClient) {
            const int before = ownAnswers;
            // Asks for six new echoes: from 40, the count must reach 46.
            EXPECT_TRUE(eventually([&] { return ownAnswers > before + 5; }, 60s));
        }

        const std::size_t relayedBefore = relayed();
        EXPECT_TRUE(eventually([&] { return relayed() > relayedBefore; }, 60s));

        // A fresh id, so that no response to an earlier command can pass for this one.
        const int id = sendCommand();
        EXPECT_TRUE(heard(
            envelope("response", "addVehicle", id, R"({"plan-id":)" + std::to_string(id) + '}')));
    }

    std::size_t relayed() const { return occurrences(host->output(), "standInEcho"); }

    std::atomic<int> lastId = 0;
    std::atomic<std::size_t> replies = 0;
    std::array<std::atomic<int>, 4> ownAnswersByClient{};
    std::atomic<bool> stopSent = false;
    // Last, so that its threads are stopped and joined before the counters they use are destroyed.
    std::vector<std::jthread> load;
};

TEST_F(Faults, AllRoadsRecoverByThemselvesAndTheHostStopsCleanly) {
    service.intercept("addSensor", echo);
    service.intercept("addVehicle", echo);
    startBroker();
    startListener();
    startHost();
    ASSERT_TRUE(subscribed());
    for (std::atomic<int>& ownAnswers : ownAnswersByClient) {
        repeat(10ms, [this, &ownAnswers] { makeRequest(ownAnswers); });
    }
    repeat(50ms, [this] { sendCommand(); });
    repeat(50ms, [this] { host->write(telemetry(5) + '\n'); });
    // Shows that the load gets through before any fault, so that a later failure can be put down
    // to the fault.
    expectRecovery("none yet");

    service.stop();
    // Waits until a call has run into the missing service. Started again too soon, the service
    // might not be missed at all.
    EXPECT_TRUE(logged("Try to reconnect rpc and retry..."));
    service.start();
    expectRecovery("the service restarted");

    // The length field is 0x40, which is 64, but only the 11 bytes of "half a body" follow before
    // the hang-up. The s suffix keeps the null bytes in the string.
    sendOnce("\x27\0\0\0\x40\0\0\0"s + std::string(12, '\0') + "half a body", true);
    expectRecovery("a hang-up in mid-frame");

    // Read as a header, "/1.1" stands where the length belongs and gives 0x312E312F, over 800
    // million. The service does not hang up here, so the client has to leave the connection by
    // itself.
    sendOnce("HTTP/1.1 400 Bad Request\r\n\r\n", false);
    expectRecovery("garbage");

    listener.reset();
    startBroker();
    startListener();
    EXPECT_TRUE(subscribed());
    expectRecovery("the broker restarted");

    // Set before the signal, as from then on a request may be lost without being a failure.
    stopSent = true;
    host->signal(SIGTERM);
    // A host that died of the signal instead of handling it would give 128 + 15 = 143.
    EXPECT_EQ(host->wait(), 0);
    // Stops and joins the threads, so `replies` no longer changes when it is compared.
    load.clear();
    // Each request that reached the module has been answered.
    EXPECT_EQ(replies, occurrences(host->errors(), "from rpc api addSensor"));
}

} // namespace
} // namespace test
