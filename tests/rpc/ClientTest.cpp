/*
 * Runs rpc::Client against a scripted server, or a bare listener where the test must control
 * accepting and reading, and checks the frames written, the outcome of pending calls and the
 * connections made. A call gets the next request id and is settled by a reply with that id, by the
 * loss of its connection or by the end of the client. Connecting, retrying and reconnecting are
 * separate settings, which the later tests combine with refused, clogged, closing and invalid
 * peers.
 */
#include "rpc/Client.h"

#include "rpc/Wire.h"
#include "service/RpcServer.h"
#include "support/Port.h"
#include "support/Recorder.h"
#include "support/Wait.h"

#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <filesystem>

namespace test {
namespace {

using standin::Request;
using standin::RpcServer;

const std::string loopback = "127.0.0.1";

// A call reported as "waiting" is left untouched and can be asked again, as the tests with a 0ms
// limit do.
std::string outcome(rpc::PendingCall& call, std::chrono::milliseconds limit = patience) {
    if (call.waitFor(limit) != std::future_status::ready) {
        return "waiting";
    }
    return outcomeOf([&] { return rpc::resultAsString(call.get()); });
}

// Reading the directory opens a descriptor that is listed as well. It adds the same one to each
// count, so comparing two counts still works.
std::vector<int> openDescriptors() {
    std::vector<int> descriptors;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        descriptors.push_back(std::stoi(entry.path().filename()));
    }
    return descriptors;
}

/// A listener that lets nobody in, as if it dropped their SYNs, because its backlog is full.
struct CloggedListener {
    std::uint16_t port() const { return listener.address().port(); }

    // Linux lets one connection wait in a queue of length 0, and clog takes that place, so it must
    // be declared after the listener.
    Poco::Net::ServerSocket listener{Poco::Net::SocketAddress(loopback, 0), 0};
    Poco::Net::StreamSocket clog{listener.address()};
};

/// The server echoes the argument of "addPlan" and leaves all else for the test to answer.
struct Client : testing::Test {
    RpcServer::Script script() {
        return [this](RpcServer& self, const Request& request) {
            received.add(request);
            if (request.api == "addPlan") {
                self.answer(request, request.argument.value_or(""));
            }
        };
    }

    void enableReconnection() const {
        // The connect timeout also spaces the attempts, so a short one keeps reconnection quick.
        client->setConnectTimeoutMs(20);
        client->enableAutoReconnect(true);
    }

    bool connect() const { return client->connect(loopback, server.port(), false, 20); }

    /// Waits for the frame with this index.
    Request frame(std::size_t index) const {
        EXPECT_TRUE(eventually([&] { return received.size() > index; }));
        return received.all().at(index);
    }

    // The wait must come first: a call made while no connection exists is not sent later, and
    // callForString would run into its timeout.
    bool echoes() const {
        return eventually([&] { return client->isConnected(); }) &&
               client->callForString("addPlan", "echo") == "echo";
    }

    // The script writes to this record while the server runs, so the record is declared before the
    // server and outlives it. The client, declared last, goes first.
    Recorder<Request> received;
    RpcServer server{script()};
    std::shared_ptr<rpc::Client> client = std::make_shared<rpc::Client>();
};

// After four leading bytes come the body length and the request id, both little-endian, then four
// function bytes and the body. An empty text is packed as 91 a0, an array holding an empty string,
// so the length is 2. Without an argument the body is the empty array 90 and the length is 1. The
// ids count 1, 2, 3.
TEST_F(Client, WritesCallsByteForByte) {
    ASSERT_TRUE(connect());
    client->callAsync("getConfig", "");
    client->callAsync("getConfig");
    client->callAsync("getConfig", "{}");

    EXPECT_EQ(frame(0).bytes,
              fromHex("27 00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 4e 38 41 46 91 a0"));
    EXPECT_EQ(frame(1).bytes,
              fromHex("27 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 4e 38 41 46 90"));
    EXPECT_EQ(frame(2).bytes,
              fromHex("27 00 00 00 04 00 00 00 03 00 00 00 00 00 00 00 4e 38 41 46 91 a2 7b 7d"));
}

TEST_F(Client, MatchesRepliesByIdAloneAndSkipsFramesThatNoCallWaitsFor) {
    ASSERT_TRUE(connect());
    auto first = client->callAsync("getConfig");
    auto second = client->callAsync("getConfig");

    // Sent in one piece, so the client also has to split the frames itself. The callback-kind id
    // is 1 with its top bit set and must not be cut down to 1. The bytes a1 42 carry "B" and the
    // duplicate's a1 58 carry "X", so the outcome of the second call shows which of them won.
    server.sendRaw(
        frame(1),
        fromHex(
            // An unknown id, a callback-kind id, and a published message that carries id 1.
            "27 00 00 00 01 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00 90 "
            "27 00 00 00 01 00 00 00 01 00 00 00 00 00 00 80 00 00 00 00 90 "
            "27 01 00 00 06 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 93 00 a1 6b a1 64 "
            // The second call's reply with odd magic, reserved and function bytes, then a
            // duplicate.
            "ff 00 ff ff 04 00 00 00 02 00 00 00 00 00 00 00 ff ff ff ff 92 00 a1 42 "
            "27 00 00 00 04 00 00 00 02 00 00 00 00 00 00 00 00 00 00 00 92 00 a1 58"));
    server.fail(frame(0), "no plan");

    EXPECT_EQ(outcome(second), "B");
    EXPECT_EQ(outcome(first), "logic_error: no plan");
    EXPECT_TRUE(client->isConnected());
}

TEST_F(Client, CarriesTheLargestBodyInOrderWithItsNeighbours) {
    ASSERT_TRUE(connect());
    const std::string largest(10'485'759 - 7, 'x'); // Less the array, the code and the str header.
    auto before = client->callAsync("addPlan", "before");
    auto large = client->callAsync("addPlan", largest);
    auto after = client->callAsync("addPlan", "after");

    EXPECT_EQ(outcome(before, bulkPatience), "before");
    // EXPECT_TRUE avoids printing ten megabytes on a failure.
    EXPECT_TRUE(outcome(large, bulkPatience) == largest);
    EXPECT_EQ(outcome(after), "after");
    EXPECT_EQ(frame(2).argument, "after");
}

TEST_F(Client, GivesUpASynchronousCallAfterFiveSecondsAndKeepsItsHeartbeat) {
    client->enableHeartbeat(true);
    ASSERT_TRUE(connect());
    const auto elapsed = timeOf([&] {
        EXPECT_EQ(outcomeOf([&] { return client->callForString("getConfig"); }),
                  "out_of_range: timeout or deferred");
    });
    EXPECT_GE(elapsed, 5s);
    EXPECT_LT(elapsed, 8s);

    // The caller of id 1 has given up, so this reply must be skipped without costing the
    // connection, which echoes() checks at the end.
    server.answer(frame(0), "too late");
    const std::string heartbeat = '\x27' + std::string(19, '\0');
    EXPECT_EQ(frame(1).bytes, heartbeat);
    EXPECT_GE(timeOf([&] { EXPECT_EQ(frame(2).bytes, heartbeat); }), 2s);
    EXPECT_TRUE(echoes());
}

TEST_F(Client, SendsWithoutDelay) {
    ASSERT_TRUE(connect());
    int sockets = 0;
    for (const int descriptor : openDescriptors()) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        // Looking for the peer's port picks out the client's end: the server's accepted socket has
        // the client's port as its peer, the listener has no peer, and files are no sockets.
        if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
            ntohs(peer.sin_port) == server.port()) {
            int noDelay = 0;
            size = sizeof noDelay;
            getsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size);
            sockets += noDelay;
        }
    }
    EXPECT_EQ(sockets, 1);
}

struct Failure {
    const char* name;
    const char* bytes; ///< What the peer sends while calls 1 and 2 wait.
    bool hangsUp;
    // Only the first call's outcome varies, since the bytes may carry its id. The second call ends
    // as "dropped" in each case.
    const char* firstCall;
    const char* printed;
};

struct ClientFailure : Client, testing::WithParamInterface<Failure> {};

TEST_P(ClientFailure, EndsAllWaitingCallsAndReconnectsOnce) {
    enableReconnection();
    ASSERT_TRUE(connect());
    auto first = client->callAsync("getConfig");
    auto second = client->callAsync("getConfig");

    const Request last = frame(1);
    testing::internal::CaptureStdout();
    server.sendRaw(last, fromHex(GetParam().bytes));
    if (GetParam().hangsUp) {
        server.hangUp();
    }
    const Lines outcomes = {outcome(first), outcome(second)};
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().printed);
    EXPECT_EQ(outcomes, (Lines{GetParam().firstCall, "dropped"}));

    EXPECT_TRUE(echoes());
    // Ids go on counting across connections. Id 3 is the echo just made, so calls 1 and 2 were not
    // repeated on the new connection.
    EXPECT_EQ(frame(2).header.requestId, 3); // Nothing was written again.
    EXPECT_EQ(server.acceptedConnections(), 2);
    // In the cases where the server does not hang up, the client itself has to close the old
    // connection.
    EXPECT_TRUE(eventually([&] { return server.openConnections() == 1; }));
}

// BodyCutShort announces 3 bytes but brings 2, which ends the first call with an empty error and
// prints nothing, whereas a cut before the body is complete as a header prints "End of file". The
// length 00 00 a0 00 is 0xa00000, or 10,485,760, one more than the largest body carried above.
// MessagePack leaves the byte c1 unused, so that publication cannot be decoded.
const std::vector<Failure> failures = {
    {"HangUp", "", true, "dropped", "End of file\n"},
    {"HeaderCutShort", "27 00 00 00 03 00 00 00 01 00", true, "dropped", "End of file\n"},
    {"BodyCutShort", "27 00 00 00 03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 92 00", true,
     "logic_error: ", ""},
    {"EmptyBody", "27 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00", false, "dropped",
     ""},
    {"BodyOfTenMebibytes", "27 00 00 00 00 00 a0 00 01 00 00 00 00 00 00 00 00 00 00 00", false,
     "dropped", ""},
    {"UnknownType", "27 02 00 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 90", false,
     "dropped", ""},
    {"UndecodablePublication", "27 01 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 c1",
     false, "dropped", ""},
};

INSTANTIATE_TEST_SUITE_P(, ClientFailure, testing::ValuesIn(failures),
                         [](const auto& row) { return row.param.name; });

TEST_F(Client, BeginsTheNextConnectionWithAWholeFrameAfterAWriteWasCutShort) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress(loopback, 0));
    // Accepts one connection, lets the test send on it once the client knows of it, and reads just
    // the header. Returning destroys the peer socket and so cuts the connection.
    const auto acceptAndReadHeader = [&](const std::function<void()>& send) {
        Poco::Net::StreamSocket peer = listener.acceptConnection();
        EXPECT_TRUE(eventually([&] { return client->isConnected(); }));
        send();
        std::string header(rpc::headerLength, '?');
        peer.receiveBytes(header.data(), rpc::headerLength, MSG_WAITALL);
        return header; // The peer hangs up with the rest unread.
    };
    enableReconnection();
    ASSERT_TRUE(client->connect(loopback, listener.address().port(), false, 20));

    rpc::PendingCall stuck;
    rpc::PendingCall queued;
    acceptAndReadHeader([&] {
        // 32 MiB is meant to exceed what the socket buffers take, so the write is still unfinished
        // when the peer goes. The next connection must then begin with the header of id 3 and not
        // with leftover x bytes or the queued call, id 2.
        stuck = client->callAsync("addPlan", std::string(std::size_t{32} << 20U, 'x'));
        queued = client->callAsync("addPlan");
    });
    EXPECT_EQ(outcome(stuck), "dropped");
    EXPECT_EQ(outcome(queued), "dropped");
    EXPECT_EQ(acceptAndReadHeader([&] { client->callAsync("getConfig"); }),
              fromHex("27 00 00 00 01 00 00 00 03 00 00 00 00 00 00 00 4e 38 41 46"));
}

TEST_F(Client, CloseEndsTheCallsAndStaysClosedUntilToldToConnect) {
    enableReconnection();
    ASSERT_TRUE(connect());
    auto waiting = client->callAsync("getConfig");
    client->close();
    // With a limit of 0ms the call must already have ended when close() returns.
    EXPECT_EQ(outcome(waiting, 0ms), "dropped");

    auto whileDown = client->callAsync("addPlan");
    client->close(); // Changes nothing.
    EXPECT_EQ(outcome(whileDown, 200ms), "waiting");
    EXPECT_FALSE(client->isConnected());

    // The address of the first connect is kept, so this text is not even parsed, although an
    // unparsable first address throws.
    EXPECT_TRUE(client->connect("another address", 1, false, 20)); // The first one holds.
    EXPECT_TRUE(echoes());
    EXPECT_EQ(server.acceptedConnections(), 2);
}

TEST_F(Client, WaitsOutARefusedConnectAndNeverSendsACallMadeMeanwhile) {
    const ReservedPort port;
    enableReconnection();
    // The refusal itself comes at once. The call lasts a second because attempts are repeated
    // until the time given to connect runs out.
    EXPECT_GE(timeOf([&] { EXPECT_FALSE(client->connect(loopback, port.number(), false, 1)); }),
              1s);
    auto stale = client->callAsync("addPlan", "stale");
    EXPECT_EQ(outcome(stale, 500ms), "waiting");

    const RpcServer late(script(), port.number());
    EXPECT_TRUE(echoes());
    // The one frame is the echo. The stale call was made between attempts, so it is neither sent
    // on the new connection nor dropped.
    EXPECT_EQ(received.size(), 1);
    EXPECT_EQ(outcome(stale, 0ms), "waiting");
}

TEST_F(Client, RetriesOnlyWhatItWasToldTo) {
    const ReservedPort port;
    client->setConnectTimeoutMs(20);
    EXPECT_FALSE(client->connect(loopback, port.number(), false, 1));
    std::optional<RpcServer> late(std::in_place, script(), port.number());
    EXPECT_FALSE(eventually([&] { return client->isConnected(); }, 200ms));

    // This retries failed attempts, but leaves a lost connection lost.
    late.reset();
    // Calling this even with false turns on retries of failed attempts, which the first half did
    // without. Reconnecting after a loss needs true.
    client->enableAutoReconnect(false);
    EXPECT_FALSE(client->connect(loopback, port.number(), false, 1));
    late.emplace(script(), port.number());
    ASSERT_TRUE(echoes());
    late->hangUp();
    EXPECT_FALSE(eventually([&] { return late->acceptedConnections() > 1; }, 200ms));
}

TEST_F(Client, SpacesItsAttemptsAgainstAPeerThatHangsUpAtOnce) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress(loopback, 0));
    client->setConnectTimeoutMs(100);
    client->enableAutoReconnect(true);
    const auto elapsed = timeOf([&] {
        client->connect(loopback, listener.address().port(), false, 0);
        // Each accepted socket is discarded and thereby closed at once. Five connections have four
        // gaps between them, which at 100 ms gives the 400 ms expected below.
        for (int attempt = 0; attempt < 5; ++attempt) {
            listener.acceptConnection();
        }
    });
    EXPECT_GE(elapsed, 400ms);
}

TEST_F(Client, SurvivesCallsWithoutAValidAddress) {
    enableReconnection();
    auto withoutAddress = client->callAsync("getConfig");
    EXPECT_THROW(client->connect("localhost", server.port(), false, 1), std::system_error);
    EXPECT_THROW(connect(), std::system_error); // The first address holds, bad as it is.
    auto withBadAddress = client->callAsync("getConfig");
    EXPECT_EQ(outcome(withBadAddress, 200ms), "waiting");

    // Destroying the client is what finally ends a call that had no connection to be sent on.
    client.reset();
    EXPECT_EQ(outcome(withoutAddress, 0ms), "dropped");
    EXPECT_EQ(server.acceptedConnections(), 0);
}

TEST_F(Client, RefusesTlsRatherThanSendInTheClear) {
    EXPECT_THROW(client->connect(loopback, server.port(), true, 1), std::invalid_argument);
    EXPECT_FALSE(client->isConnected());
}

TEST_F(Client, ReconnectsToAnIpv6Peer) {
    std::optional<RpcServer> ipv6;
    try {
        ipv6.emplace(script(), 0, "::1");
    } catch (const std::system_error&) {
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    }
    enableReconnection();
    ASSERT_TRUE(client->connect("::1", ipv6->port(), false, 20));
    ASSERT_TRUE(echoes());
    ipv6->hangUp();
    EXPECT_TRUE(eventually([&] { return ipv6->acceptedConnections() == 2; }));
    EXPECT_TRUE(echoes());
}

TEST_F(Client, JoinsTheAttemptUnderWayAndSendsOnIt) {
    CloggedListener peer;
    EXPECT_FALSE(client->connect(loopback, peer.port(), false, 1));
    // Unlike a call made between attempts, this one is made while an attempt is under way, so it
    // goes out once that attempt succeeds.
    client->callAsync("getConfig");

    peer.listener.listen(8); // Makes room.
    peer.listener.acceptConnection();
    EXPECT_TRUE(client->connect(loopback, peer.port(), false, 20));
    Poco::Net::StreamSocket accepted = peer.listener.acceptConnection();
    // 21 bytes are one header of 20 and the one-byte body 90, so the call was sent exactly once.
    EXPECT_TRUE(eventually([&] { return accepted.available() == 21; }));
    EXPECT_FALSE(peer.listener.poll(Poco::Timespan(0, 200'000), Poco::Net::Socket::SELECT_READ));
}

TEST_F(Client, AbortsAnAttemptWhenDestroyed) {
    const CloggedListener peer;
    enableReconnection();
    EXPECT_FALSE(client->connect(loopback, peer.port(), false, 1));
    EXPECT_LT(timeOf([&] { client.reset(); }), 3s);
}

TEST_F(Client, KeepsRepliesApartAndLeaksNothingWhileThePeerKeepsHangingUp) {
    // The fixture's client goes before the count, so its descriptors cannot distort the
    // comparison. The inner block ends the server, the shared client and the callers before the
    // second count.
    client.reset();
    const std::size_t descriptorsBefore = openDescriptors().size();
    std::atomic<int> answered = 0;
    std::atomic<int> dropped = 0;
    {
        std::uint64_t lastId = 0;
        int frames = 0;
        RpcServer flaky([&](RpcServer& self, const Request& request) {
            // exchange returns the previous id while storing the new one. The ids must rise
            // strictly, even over a reconnection, so a frame sent twice would fail here.
            EXPECT_LT(std::exchange(lastId, request.header.requestId), request.header.requestId);
            if (++frames % 50 == 0) {
                self.hangUp();
            } else {
                self.answer(request, request.argument.value_or(""));
            }
        });
        rpc::Client shared;
        shared.setConnectTimeoutMs(1);
        shared.enableAutoReconnect(true);
        ASSERT_TRUE(shared.connect(loopback, flaky.port(), false, 20));

        const auto keepCalling = [&](const std::stop_token& stop, int caller) {
            for (int i = 0; !stop.stop_requested(); ++i) {
                // The caller's number and its counter make each text unique, so a reply handed to
                // the wrong call matches none of the three permitted results.
                const std::string text = std::to_string(caller) + '/' + std::to_string(i);
                auto call = shared.callAsync("addPlan", text);
                const std::string result = outcome(call, 20ms);
                answered += result == text;
                dropped += result == "dropped";
                EXPECT_TRUE(result == text || result == "dropped" || result == "waiting") << result;
            }
        };
        // Declared after shared, so the threads are stopped and joined before the client they call
        // is destroyed. A jthread passes its own stop token as the first argument of keepCalling.
        std::vector<std::jthread> callers(8);
        for (int number = 0; std::jthread & caller : callers) {
            caller = std::jthread(keepCalling, number++);
        }
        EXPECT_TRUE(eventually([&] { return answered > 2000 && dropped > 50; }, 60s));
    }
    EXPECT_EQ(openDescriptors().size(), descriptorsBefore);
}

} // namespace
} // namespace test
