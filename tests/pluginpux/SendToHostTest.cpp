/*
 * Sends JSON messages through PluginPUX to a host callback and checks the text delivered and the
 * log. A message is logged as sent after delivery, nothing happens without a callback, and a
 * failure ends in the log instead of reaching the caller.
 */
#include "pluginpux/DeviceCommands.h"
#include "pluginpux/Json.h"
#include "pluginpux/PluginPux.h"

#include "support/LogCapture.h"
#include "support/Texts.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using namespace std::string_literals;

struct SendToHost : testing::Test {
    LogCapture log;
    Lines sent;
    std::shared_ptr<kor::PluginPUX> plugin = kor::PluginPUX::createInstance();
};

TEST_F(SendToHost, DeliversTheDeviceCommandsByteForByte) {
    plugin->setMessageCallback([&](std::string text) { sent.push_back(std::move(text)); });
    plugin->sendMessageToMicroService(kor::megaphoneCommand());
    plugin->sendMessageToMicroService(kor::searchlightCommand());

    EXPECT_EQ(sent, (Lines{megaphoneText, searchlightText}));
    EXPECT_EQ(log.take(),
              (Lines{"I 消息已发送: "s + megaphoneText, "I 消息已发送: "s + searchlightText}));
}

TEST_F(SendToHost, IsSilentWithoutACallback) {
    plugin->sendMessageToMicroService(kor::megaphoneCommand());
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(SendToHost, LogsItsFailuresAndNeverThrows) {
    plugin->setMessageCallback([](const std::string&) { throw std::runtime_error("host busy"); });
    plugin->sendMessageToMicroService(nullptr);
    // The null seq makes the conversion to text fail, so the callback is not reached and the log
    // shows "Invalid access", not "host busy".
    plugin->sendMessageToMicroService(kor::parseJsonObject(R"({"seq":null})"));
    plugin->sendMessageToMicroService(kor::megaphoneCommand());
    EXPECT_EQ(log.take(), (Lines{"E 发送消息失败: Null pointer", "E 发送消息失败: Invalid access",
                                 "E 发送消息失败: host busy"}));

    // The null message fails first and then its error report fails as well, and even that must not
    // escape.
    LogCapture::breakLogger();
    EXPECT_NO_THROW(plugin->sendMessageToMicroService(nullptr));
}

} // namespace
} // namespace test
