/*
 * Runs the host as a process of its own and checks its HTTP, broker and standard input sides from
 * outside. A test usually scripts the service's answers, starts the processes it needs, sends
 * input through curl, a raw socket, mosquitto_pub or a pipe, and compares replies, logs and
 * recorded calls. The System fixture starts the processes and waits until they are ready, so that
 * no input comes too early.
 */
#include "system/System.h"

#include <csignal>

namespace test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// The arguments are a copy, so the caller's list stays as it was. The proxy option keeps a proxy
// set in the environment out of the way.
std::string curl(Lines arguments) {
    arguments.insert(arguments.begin(), {"curl", "--silent", "--noproxy", "*", "--max-time", "20"});
    return outputOf(arguments);
}

/// What the stand-in service answers to a planning API.
std::string echoed(const std::string& api) {
    return R"({"api":")" + api + R"(","echo":)";
}

// The argument goes in unquoted, so it must itself be JSON: [ 1 ] comes back as "sent":[ 1 ],
// spaces included.
void answerWithName(RpcServer& server, const Request& call) {
    server.answer(call, R"({"name":")" + call.api + R"(","sent":)" + call.argument.value() + '}');
}

TEST_F(System, CurlReachesEveryApi) {
    startHost();
    for (const std::string api : apiNames) {
        service.intercept(api, answerWithName);
        EXPECT_EQ(curl({"--data", "[ 1 ]", "--write-out", " %{http_code}", url(api)}),
                  R"({"name":")" + api + R"(","sent":[ 1 ]} 200)");
    }
}

TEST_F(System, MosquittoPubReachesEveryCommandOnEitherTopic) {
    startBroker();
    startListener();
    startHost();
    ASSERT_TRUE(subscribed());
    publish(commandTopics[0], "not JSON");
    EXPECT_TRUE(logged("not a JSON object"));

    int id = 0;
    for (const std::string api : apiNames) {
        if (api != "calculateFov" && api != "checkElectronicFence") {
            service.intercept(api, answerWithName);
            // The topics alternate: id 1 goes to topic 1, id 2 to topic 0. The response must come
            // back on the topic of its request.
            const std::string& topic = commandTopics.at(static_cast<std::size_t>(++id % 2));
            publish(topic, envelope("request", api, id, "{}"));
            const std::string data =
                R"({"name":")" + api + R"(","sent":{"plan-id":)" + std::to_string(id) + "}}";
            ASSERT_TRUE(heard(topic + ' ' + envelope("response", api, id, data))) << api;
        }
    }
    EXPECT_EQ(occurrences(listener->output(), R"("api":"response")"), id);
    EXPECT_EQ(occurrences(broker->errors(), ", r1, "), 0); // Nothing is retained.
}

TEST_F(System, SubscribesAtABrokerThatComesLate) {
    startHost();
    startBroker();
    startListener();
    ASSERT_TRUE(subscribed());
    publish(commandTopics[0], envelope("request", "addPlan", 1, "{}"));
    EXPECT_TRUE(heard(echoed("addPlan")));
}

TEST_F(System, KeepsRequestsOnOneConnectionApart) {
    startHost();
    const std::string decoy = "GET /index/api/pux/clearWPTS HTTP/1.1\r\n\r\n";
    // A body of 41 bytes that reads like a request. If the host left it unread, the next thing it
    // parsed would be a call of clearWPTS.
    const std::string unread =
        "Content-Length: " + std::to_string(decoy.size()) + "\r\n\r\n" + decoy;
    const auto socket = connectHttp();
    // Four requests in one piece: a refused method, an unknown path, a POST without a body and a
    // PUT whose chunks a and b join to ab. The decoy at the end belongs to the trailer, which its
    // blank line closes.
    send(socket, "PATCH /index/api/pux/addPlan HTTP/1.1\r\n" + unread +
                     "POST /nowhere HTTP/1.1\r\n" + unread +
                     "POST /index/api/pux/addSensor?a=1 HTTP/1.1\r\n\r\n"
                     "PUT /index/api/pux/addPlan HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "1\r\na\r\n1\r\nb\r\n0\r\nTrailer: 1\r\n" +
                     decoy);

    const std::string replies = readToEnd(socket);
    // The refused PATCH also gets 200, with the error in its body, so it counts along with
    // addSensor and addPlan.
    EXPECT_EQ(occurrences(replies, " 200 OK"), 3);
    EXPECT_EQ(occurrences(replies, " 404 Not Found"), 1);
    EXPECT_THAT(replies,
                AllOf(HasSubstr("only POST、GET"), HasSubstr(echoed("addSensor") + "\"\""),
                      HasSubstr(echoed("addPlan") + "\"ab\""), Not(HasSubstr("clearWPTS"))));
    EXPECT_TRUE(logged("[Error] use form-data, only POST、GET、PUT、DELETE method is allowed\n"));
}

TEST_F(System, ForwardsNoUploadThatWasCutShort) {
    startHost();
    auto socket = connectHttp();
    send(socket, "POST /index/api/pux/addPlan HTTP/1.1\r\nContent-Length: 100\r\n\r\n12345");
    // Only the sending side closes, after 5 of the 100 promised bytes, so the error reply can
    // still be read.
    socket.shutdownSend();
    EXPECT_THAT(readToEnd(socket), HasSubstr(errorReply("web call failed")));
    EXPECT_EQ(service.count("addPlan(12345)"), 0);
}

TEST_F(System, RefusesABodyWhoseEndItCannotFind) {
    startHost();
    for (const std::string header : {"Transfer-Encoding: gzip, chunked", "Content-Length: -5"}) {
        const auto socket = connectHttp();
        send(socket, "POST /index/api/pux/addPlan HTTP/1.1\r\n" + header + "\r\n\r\n");
        EXPECT_THAT(readToEnd(socket), StartsWith("HTTP/1.1 400")) << header;
    }
}

TEST_F(System, ExitsThoughAClientHasStoppedReading) {
    service.answerWith("addPlan", std::string(8'000'000, 'x')); // More than the sockets buffer.
    startHost();
    auto socket = connectHttp();
    // The small buffer and a client that never reads leave the host stuck in its reply. Bytes must
    // have arrived before the signal, or the exit would not be tested against a write under way.
    socket.setReceiveBufferSize(4096);
    send(socket, "GET /index/api/pux/addPlan HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(eventually([&] { return socket.available() > 0; }, bulkPatience));
    host->signal(SIGTERM);
    EXPECT_EQ(host->wait(), 0);
}

TEST_F(System, PushesItsInputAndPrintsThePluginsMessages) {
    service.change([](standin::PuxService& state) {
        state.routeRunning = true;
        state.payloadMessages = {payload(1)};
    });
    startHost();
    ASSERT_TRUE(eventually([&] { return !host->output().empty(); }));
    service.answerWith("feedTelemetry", "{}");
    host->write(telemetry(1) + '\n' + telemetry(5) + '\n' + telemetry(1) + '\n' +
                upload(R"("航线")"));
    host->closeInput();

    EXPECT_TRUE(logged("[Warning] 路线文件不存在，不开启监控: /mnt/sdcard/route/航线.json\n"));
    EXPECT_EQ(linesOf(host->output()), (Lines{payload(1), megaphoneText, searchlightText}));
    EXPECT_EQ(service.count(R"(feedTelemetry({"apMode":1}))"), 1); // The very first cannot stop.

    service.answerWith("addPlan", "航\n线");
    // The client gets the line break as it is, while the log writes it as \n to keep the entry on
    // one line.
    EXPECT_EQ(curl({url("addPlan")}), "航\n线");
    EXPECT_TRUE(logged("[Information] Call addPlan success, result is 航\\n线\n"));
}

TEST_F(System, AnswersTheRunningRequestsBeforeItExits) {
    service.hold("addPlan");
    startBroker();
    startListener();
    startHost();
    ASSERT_TRUE(subscribed());
    const auto idle = connectHttp();
    const auto stalled = connectHttp();
    send(stalled, "POST /index/api/pux/addSensor HTTP/1.1\r\nContent-Length: 9\r\n\r\n");
    std::vector<Poco::Net::StreamSocket> sockets;
    while (sockets.size() < 64) {
        send(sockets.emplace_back(connectHttp()), "GET /index/api/pux/addPlan HTTP/1.1\r\n\r\n");
    }
    publish(commandTopics[0], envelope("request", "addPlan", 1, "{}"));
    publish(commandTopics[0], envelope("request", "addSensor", 2, "{}"));
    // These are the 64 HTTP calls and one from the broker. The addSensor request published after
    // it gets no response, as the count at the end shows.
    ASSERT_TRUE(eventually([&] { return service.held.size() == 65; }));

    host->signal(SIGINT);
    // The calls stay held until both topics are unsubscribed, so their answers arrive when the
    // shutdown has already begun.
    ASSERT_TRUE(eventually([&] { return occurrences(broker->errors(), "Sending UNSUBACK") == 2; }));
    for (const Request& call : service.held.all()) {
        service.server->answer(call, R"({"late":1})");
    }
    for (const auto& socket : sockets) {
        // The zero chunk after the answer proves that the reply was finished, not cut off.
        EXPECT_THAT(readToEnd(socket), HasSubstr("{\"late\":1}\r\n0\r\n\r\n"));
    }
    EXPECT_THAT(readToEnd(stalled), HasSubstr(errorReply("web call failed")));
    EXPECT_EQ(host->wait(), 0);
    EXPECT_TRUE(heard(envelope("response", "addPlan", 1, R"({"late":1})")));
    EXPECT_EQ(occurrences(listener->output(), R"("api":"response")"), 1);
}

TEST_F(System, SaysInOneLineWhyItCannotRun) {
    startHost();
    Lines badOption = hostCommand();
    badOption.emplace_back("--log-level=loud");
    Lines noModule = hostCommand();
    noModule.at(1) = "--plugin=" + folder.write("empty.so");

    // The first host holds the HTTP port, so the unchanged command fails at listening. The other
    // two must report their own fault before they get that far.
    const std::vector<std::pair<Lines, std::string>> cases = {
        {badOption, "--log-level"}, {noModule, "cannot load"}, {hostCommand(), "cannot listen"}};
    for (const auto& [command, reason] : cases) {
        Process second(command);
        EXPECT_THAT(second.wait(), AllOf(testing::Gt(0), testing::Lt(127)));
        EXPECT_THAT(linesOf(second.errors()), ElementsAre(StartsWith("kor-host: " + reason)));
    }
}

} // namespace
} // namespace test
