#include "pluginpux/MqttBridge.h"

#include "pluginpux/Connected.h"
#include "support/FakeHost.h"

#include <gmock/gmock.h>

namespace test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

const auto loggedFailure = StartsWith("E mqtt command on topic failed: ");

struct MqttBridge : Connected {
    MqttBridge() { kor::subscribeCommands(mqtt, impl); }

    static Lines response(const std::string& api, const std::string& data) {
        return {"topic " + envelope("response", api, 7, data) + " 001"};
    }

    std::shared_ptr<FakeMqtt> mqtt = std::make_shared<FakeMqtt>();
};

TEST_F(MqttBridge, AddsThePlanIdAndPublishesTheResultOnTheCommandsTopic) {
    service.answerWith("addPlan", R"({ "z": 1, "a": [] })");
    const auto message =
        mqtt->deliver(envelope("request", "addPlan", 7, R"({"plan-id":1, "b":"航"})"));

    EXPECT_EQ(service.calls.take(), Lines{R"(addPlan({"b":"航","plan-id":7}))"});
    EXPECT_EQ(mqtt->published.take(), response("addPlan", R"({"a":[],"z":1})"));
    EXPECT_EQ(log.take(), (Lines{"I Call rpc api addPlan finished",
                                 R"(I Call addPlan success, result is { "z": 1, "a": [] })"}));
    EXPECT_EQ(message->getObject("data")->getValue<int>("plan-id"), 7);
}

TEST_F(MqttBridge, AnswersACommandThatNamesNoReceiver) {
    service.answerWith("addPlan", "{}");
    mqtt->deliver(R"({"api":"request","interface":"addPlan","data":{},"more":1})");
    EXPECT_THAT(mqtt->published.take(),
                ElementsAre(R"(topic {"api":"response","data":{},"guid":"","interface":"addPlan",)"
                            R"("msg_id":0,"seq":0,"to":null} 001)"));
}

TEST_F(MqttBridge, AnswersByItselfForANameThatItDoesNotServe) {
    for (const std::string name : {"calculateFov", "checkElectronicFence", "addplan", "", "%s"}) {
        mqtt->deliver(envelope("request", name, 7, "{}"));
        EXPECT_EQ(mqtt->published.take(), response(name, R"({"code":-1,"msg":")" + name +
                                                             " is not an existential API.\"}"));
    }
    EXPECT_EQ(service.calls.size(), 0);
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(MqttBridge, PublishesTheFixedRepliesAsData) {
    service.refuse("addPlan");
    mqtt->deliver(envelope("request", "addPlan", 7, "{}"));
    EXPECT_EQ(mqtt->published.take(),
              response("addPlan",
                       R"({"code":400,"data":null,"msg":"rpc call failed","success":"false"})"));

    LogCapture::breakLogger();
    mqtt->deliver(envelope("request", "addPlan", 7, "{}"));
    EXPECT_EQ(mqtt->published.take(),
              response("addPlan",
                       R"({"code":400,"data":null,"msg":"web call failed","success":"false"})"));
    EXPECT_EQ(log.take().back(), "I mqtt api get error from rpc api addPlan");
}

TEST_F(MqttBridge, DropsWhatIsNotAWellFormedRequest) {
    for (const char* kind : {"response", "Request", ""}) {
        mqtt->deliver(envelope(kind, "addPlan", 7, "{}"));
        EXPECT_EQ(log.take(), Lines{});
    }
    for (const std::string& text :
         {envelope("request", "addPlan", 7, "[]"), envelope("response", "addPlan", 7, "null"),
          std::string(R"({"api":"request","interface":"addPlan","data":{},"msg_id":null})")}) {
        mqtt->deliver(text);
        EXPECT_THAT(log.take(), ElementsAre(loggedFailure)) << text;
    }
    EXPECT_EQ(service.calls.size(), 0);
    EXPECT_EQ(mqtt->published.size(), 0);
}

TEST_F(MqttBridge, PublishesNothingForAResultThatIsNoJsonObject) {
    for (const char* result : {"plain", "[1]", "null"}) {
        service.answerWith("addPlan", result);
        mqtt->deliver(envelope("request", "addPlan", 7, "{}"));
        EXPECT_THAT(log.take().back(), loggedFailure) << result;
    }
    EXPECT_EQ(mqtt->published.size(), 0);
}

TEST_F(MqttBridge, KeepsNeitherTheClientNorThePluginAlive) {
    EXPECT_EQ(mqtt.use_count(), 1);
    EXPECT_EQ(impl.use_count(), 1);
}

} // namespace
} // namespace test
