#include "pluginpux/PluginPux.h"

#include "support/FakeHost.h"
#include "support/LogCapture.h"
#include "support/TestService.h"
#include "support/Texts.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

#include <future>

namespace test {
namespace {

using testing::AnyOf;
using testing::ElementsAre;
using testing::HasSubstr;

const std::string clientMissing = errorReply("rpc client is null");
const std::string startFailed = "E Connect to pux micro service failed, address: ";

struct Plugin : testing::Test {
    Plugin() { service.answerWith("addSensor", "{}"); }

    void start() const { plugin->start(web, mqtt, "127.0.0.1", service.port()); }

    bool hasConnections(std::size_t count) const {
        return eventually([&] { return service.server->openConnections() == count; });
    }

    LogCapture log;
    TestService service;
    std::shared_ptr<FakeWebApi> web = std::make_shared<FakeWebApi>();
    std::shared_ptr<FakeMqtt> mqtt = std::make_shared<FakeMqtt>();
    std::shared_ptr<kor::PluginPUX> plugin = kor::PluginPUX::createInstance();
};

TEST_F(Plugin, ServesBetweenStartAndStopTimeAndAgain) {
    plugin->stop(); // Nothing to undo yet.
    for (int round = 0; round < 2; ++round) {
        start();
        EXPECT_EQ(log.take(), Lines{"I [PluginPUX] Started"});
        EXPECT_EQ(plugin->getPort(), service.port());
        EXPECT_EQ(web->routes.take().size(), apiNames.size());
        EXPECT_EQ(web->call("addSensor"), "{}");
        service.calls.take();
        EXPECT_TRUE(eventually([&] { return service.count("isControlRouteRunning()") > 0; }));

        plugin->stop();
        EXPECT_EQ(mqtt->subscriptions.take(),
                  (Lines{'+' + commandTopics[0] + " 0", '+' + commandTopics[1] + " 0",
                         '-' + commandTopics[0], '-' + commandTopics[1]}));
        EXPECT_EQ(web->call("addSensor"), clientMissing);
        EXPECT_TRUE(hasConnections(0));
        log.take();
    }
}

TEST_F(Plugin, StartsWithoutTheHostsServices) {
    plugin->start(nullptr, nullptr, "127.0.0.1", service.port());
    plugin->stop();
    EXPECT_EQ(log.take(), Lines{"I [PluginPUX] Started"});
}

TEST_F(Plugin, RefusesAnAddressThatCannotBeTheServices) {
    plugin->start(web, mqtt, "", 1024);
    plugin->start(web, mqtt, "127.0.0.1", 1023);
    EXPECT_THAT(log.take(),
                ElementsAre("E [PluginPUX] Invalid params: ip='' port=1024",
                            startFailed + ", port: 1024, reason: ip/port invalid",
                            "E [PluginPUX] Invalid params: ip='127.0.0.1' port=1023",
                            startFailed + "127.0.0.1, port: 1023, reason: ip/port invalid"));
    EXPECT_EQ(plugin->getIp(), "");

    plugin->start(web, mqtt, "localhost", 1024);
    EXPECT_THAT(
        log.take(),
        ElementsAre("E [PluginPUX] Connect error: Invalid argument (ip=localhost port=1024)",
                    startFailed + "localhost, port: 1024, reason: Invalid argument"));
    EXPECT_EQ(plugin->getIp(), "localhost");
    EXPECT_EQ(web->routes.size() + mqtt->subscriptions.size(), 0);
}

TEST_F(Plugin, StartsWithoutTheServiceAndFindsItLater) {
    service.stop();
    EXPECT_GE(timeOf([&] { start(); }), 3s);
    EXPECT_THAT(log.take(), ElementsAre("E [PluginPUX] Frist connect failed (ip=127.0.0.1 port=" +
                                            std::to_string(service.port()) +
                                            ") result=false has_connected=false",
                                        "I [PluginPUX] Started"));
    service.start();
    ASSERT_TRUE(eventually([&] { return service.calls.size() > 0; }));
    EXPECT_EQ(web->call("addSensor"), "{}");
}

TEST_F(Plugin, KeepsWhatAFailedStartHasDone) {
    struct RefusingMqtt : FakeMqtt {
        void Subscribe(Callback, std::string, int) override { throw std::runtime_error("offline"); }
    };
    mqtt = std::make_shared<RefusingMqtt>();
    start();
    EXPECT_THAT(log.take(), ElementsAre(testing::EndsWith(", reason: offline")));
    EXPECT_EQ(web->call("addSensor"), "{}");
    EXPECT_EQ(service.calls.all(), Lines{"addSensor()"});
}

TEST_F(Plugin, AnswersACommandOnItsOwnServiceThroughTheClientThatSubscribed) {
    TestService otherService;
    otherService.answerWith("addSensor", R"({"other":1})");
    const auto otherMqtt = std::make_shared<FakeMqtt>();
    const auto other = kor::PluginPUX::createInstance();
    start();
    other->start(nullptr, otherMqtt, "127.0.0.1", otherService.port());
    plugin->start(web, std::make_shared<FakeMqtt>(), "127.0.0.1", service.port());

    mqtt->deliver(envelope("request", "addSensor", 1, "{}"));
    otherMqtt->deliver(envelope("request", "addSensor", 2, "{}"));
    EXPECT_THAT(mqtt->published.all(), ElementsAre(HasSubstr(R"("data":{},)")));
    EXPECT_THAT(otherMqtt->published.all(), ElementsAre(HasSubstr(R"("data":{"other":1},)")));
    EXPECT_TRUE(hasConnections(1));
}

TEST_F(Plugin, WaitsForASlowApiOnBothRoadsWithoutCallingItAgain) {
    service.hold("addPlan");
    start();
    auto reply = std::async(std::launch::async, [&] { return web->call("addPlan"); });
    auto command = std::async(std::launch::async,
                              [&] { mqtt->deliver(envelope("request", "addPlan", 1, "{}")); });
    ASSERT_TRUE(eventually([&] { return service.held.size() >= 2; }));
    EXPECT_FALSE(eventually([&] { return service.held.size() > 2; }, 2500ms)); // Most get 2 s.

    for (const Request& call : service.held.all()) {
        service.server->answer(call, R"({"slow":1})");
    }
    EXPECT_EQ(reply.get(), R"({"slow":1})");
    command.get();
    EXPECT_THAT(mqtt->published.all(), ElementsAre(HasSubstr(R"("data":{"slow":1},)")));
    EXPECT_EQ(service.held.size(), 2);
}

TEST_F(Plugin, LeavesSafeHandlersBehindWhenDestroyedWithoutStop) {
    service.hold("addPlan");
    start();
    auto inFlight = std::async(std::launch::async, [&] { return web->call("addPlan"); });
    ASSERT_TRUE(eventually([&] { return service.held.size() == 1; }));
    plugin.reset();

    const auto expectNoService = [&] {
        EXPECT_EQ(web->call("addSensor"), clientMissing);
        mqtt->deliver(envelope("request", "addSensor", 1, "{}"));
        EXPECT_EQ(mqtt->published.size(), 0);
    };
    expectNoService();
    service.server->answer(service.held.all()[0], "late");
    EXPECT_EQ(inFlight.get(), "late");
    expectNoService();
    EXPECT_TRUE(hasConnections(0));
}

TEST_F(Plugin, StopsWithoutWaitingForEveryQueuedReconnection) {
    service.stop();
    start();
    log.take();
    std::vector<std::future<std::string>> replies(8);
    for (auto& reply : replies) {
        reply = std::async(std::launch::async, [&] { return web->call("addSensor"); });
    }
    ASSERT_TRUE(eventually([&] { return log.messages.size() >= 3 * replies.size(); }));

    EXPECT_LT(timeOf([&] { plugin->stop(); }), 8s); // One takes 3 s, and all of them 24 s.
    for (auto& reply : replies) {
        EXPECT_EQ(reply.get(), errorReply("rpc call timeout"));
    }
}

TEST_F(Plugin, StopsAfterTheCallUnderWayHoweverManyAreQueuedBehindIt) {
    service.hold("isControlRouteRunning");
    start();
    ASSERT_TRUE(eventually([&] { return service.held.size() == 1; })); // The payload thread's.
    auto reply = std::async(std::launch::async, [&] { return web->call("addSensor"); });
    std::vector<std::jthread> pushers(4);
    for (std::jthread& pusher : pushers) {
        pusher = std::jthread([&] { plugin->pushMessage(telemetry(5)); });
    }

    EXPECT_LT(timeOf([&] { plugin->stop(); }), 8s); // One takes 5 s, and all of them 25 s.
    pushers.clear();
    EXPECT_EQ(reply.get(), clientMissing);
    EXPECT_EQ(service.calls.all(), Lines{"isControlRouteRunning()"});
}

TEST_F(Plugin, StaysSoundWhileStartAndStopRaceUnderLoad) {
    start();
    {
        const auto repeat = [](std::function<void()> step) {
            return std::jthread([step](const std::stop_token& stop) {
                while (!stop.stop_requested()) {
                    step();
                    std::this_thread::sleep_for(200us);
                }
            });
        };
        const std::array load = {
            repeat([&] { EXPECT_THAT(web->call("addSensor"), AnyOf("{}", clientMissing)); }),
            repeat([&] { mqtt->deliver(envelope("request", "addSensor", 1, "{}")); }),
            repeat([&] { plugin->pushMessage(telemetry(5)); }),
            repeat([&] { plugin->stop(); }),
        };
        for (int round = 0; round < 100; ++round) {
            start();
        }
    }
    plugin->stop();
    EXPECT_TRUE(hasConnections(0));
    EXPECT_FALSE(log.contains("Connect to pux micro service failed"));
}

TEST_F(Plugin, FailsAPushedMessageAtOnceWhileNotStarted) {
    EXPECT_LT(timeOf([&] { plugin->pushMessage(telemetry(5)); }), 3s);
    EXPECT_EQ(log.take(), Lines{"W pushMessage 解析遥测异常: rpc client is null"});
}

} // namespace
} // namespace test
