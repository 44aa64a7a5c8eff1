#include "pluginpux/ApiCall.h"

#include "pluginpux/Connected.h"

#include <future>

namespace test {
namespace {

const std::string started = "I Call rpc api addPlan finished";
const std::string timedOut = "E Call addPlan timeout, after 500";
const std::string retrying = "W Try to reconnect rpc and retry...";

struct ApiCall : Connected {
    std::string call(std::chrono::milliseconds wait = patience) {
        return kor::callApi(*impl, {"addPlan", wait}, "{ }");
    }

    std::future<std::string> callAndWaitUntilHeld(std::chrono::milliseconds wait) {
        service.hold("addPlan");
        auto reply = std::async(std::launch::async, [this, wait] { return call(wait); });
        EXPECT_TRUE(eventually([&] { return service.held.size() > 0; }));
        return reply;
    }
};

TEST(ApiTable, GivesTheSlowApisTheirLongerWaits) {
    std::map<long, Lines> byWait;
    for (const kor::Api& api : kor::apiTable) {
        byWait[api.waitPerTry.count()].emplace_back(api.name);
    }
    EXPECT_EQ(byWait[60'000], Lines{"addPlan"});
    EXPECT_EQ(byWait[10'000], Lines{"downloadTiles"});
    EXPECT_EQ(byWait[5000], (Lines{"getHeightCheckParam", "banFlyArea", "checkElectronicFence",
                                   "getMeanElevation", "getAltitude", "createTarget", "addOrUpdate",
                                   "exportJson", "stopDownloadTiles"}));
    EXPECT_EQ(byWait[2000].size(), 35);
}

TEST_F(ApiCall, TriesOnceWhateverTheAnswer) {
    struct Case {
        RpcServer::Script script;
        std::string reply, lastLine;
    };
    const std::string failed = "E Call addPlan failed in catch";
    const std::vector<Case> cases = {
        {[](auto& server, auto& call) { server.answer(call, " no JSON\n"); }, " no JSON\n",
         "I Call addPlan success, result is  no JSON\n"},
        {[](auto& server, auto& call) { server.answer(call, ""); }, errorReply("result is empty"),
         "W Call addPlan failed, result is empty"},
        {[](auto& server, auto& call) { server.fail(call, "no"); }, errorReply("rpc call failed"),
         failed},
        {[](auto& server, auto& call) { server.answerBool(call, true); },
         errorReply("rpc call failed"), failed},
        {[](auto& server, auto&) { server.hangUp(); }, errorReply("rpc call failed"), failed},
    };
    for (const auto& [script, reply, lastLine] : cases) {
        service.intercept("addPlan", script);
        EXPECT_EQ(call(), reply);
        EXPECT_EQ(log.take(), (Lines{started, lastLine}));
        EXPECT_EQ(service.calls.take(), Lines{"addPlan({ })"});
    }
}

TEST_F(ApiCall, TriesThreeTimesOnThreeConnectionsWhileTheServiceIsSilent) {
    service.hold("addPlan");
    EXPECT_GE(timeOf([&] { EXPECT_EQ(call(500ms), errorReply("rpc call timeout")); }), 1500ms);
    EXPECT_EQ(log.take(),
              (Lines{started, timedOut, retrying, started, timedOut, retrying, started, timedOut}));
    EXPECT_TRUE(eventually([&] { return service.count("addPlan({ })") == 3; }));
    EXPECT_EQ(service.server->acceptedConnections(), 3);
    EXPECT_TRUE(eventually([&] { return service.server->openConnections() == 1; }));
}

TEST_F(ApiCall, TakesTheRetrysAnswerAndFailsTheCallsThatWaitedBeside) {
    auto bystander = callAndWaitUntilHeld(patience);
    service.intercept("addPlan", [](RpcServer& server, const Request& call) {
        if (call.connection > 1) {
            server.answer(call, "second try");
        }
    });
    EXPECT_EQ(call(500ms), "second try");
    EXPECT_EQ(bystander.get(), errorReply("rpc call failed"));
}

TEST_F(ApiCall, GivesUpWhenTheReconnectionFailsAndRecoversWithTheService) {
    service.stop();
    ASSERT_TRUE(eventually([&] { return !impl->currentRpcClient()->isConnected(); }));
    EXPECT_GE(timeOf([&] { EXPECT_EQ(call(500ms), errorReply("rpc call timeout")); }), 3500ms);
    EXPECT_EQ(log.take(), (Lines{started, timedOut, retrying}));

    service.answerWith("addPlan", "back");
    service.start();
    ASSERT_TRUE(eventually([&] { return impl->currentRpcClient()->isConnected(); }));
    EXPECT_EQ(call(), "back");
    EXPECT_EQ(service.calls.size(), 1);
}

TEST_F(ApiCall, DoesNotReviveAClientThatWasDroppedWhileItWaited) {
    auto reply = callAndWaitUntilHeld(2s);
    impl->dropRpcClient();
    EXPECT_EQ(reply.get(), errorReply("rpc call timeout"));
    EXPECT_EQ(service.server->acceptedConnections(), 1);

    log.take();
    EXPECT_EQ(call(), errorReply("rpc client is null"));
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(ApiCall, LogsAReconnectionThatThrows) {
    impl->serviceHost = "no address";
    EXPECT_FALSE(impl->reconnectRpcClient());
    EXPECT_EQ(log.take(), Lines{"E Reconnect RPC client failed: Invalid argument"});
}

} // namespace
} // namespace test
