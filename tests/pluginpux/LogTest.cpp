#include "pluginpux/Log.h"

#include "kor/LogName.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace test {
namespace {

using namespace std::string_literals;

TEST(Log, FillsInValuesOfAnyTextOrIntegerType) {
    LogCapture log;
    kor::logError("%u %d %s %s", std::uint16_t{8080}, -5'000'000'000L, "pointer", false);
    kor::logWarning("%s", std::string_view("view"));
    kor::logInformation("%s and %s", "100%d $0"s, "%s");
    EXPECT_EQ(log.take(),
              (Lines{"E 8080 -5000000000 pointer false", "W view", "I 100%d $0 and %s"}));
}

TEST(Log, ConvertsThePatternToGbkAndLeavesTheValuesAlone) {
    LogCapture log;
    kor::logWarning("失败: %s", "航线\xff\0!"s);
    EXPECT_EQ(log.messages.all().at(0).getText(), "\xca\xa7\xb0\xdc: 航线\xff\0!"s);
}

TEST(Log, NamesTheCallersFileAndLine) {
    LogCapture log;
    const int line = __LINE__ + 1;
    kor::logInformation("here");
    const Poco::Message message = log.messages.all().at(0);
    EXPECT_STREQ(message.getSourceFile(), "tests/pluginpux/LogTest.cpp");
    EXPECT_EQ(message.getSourceLine(), line);
}

TEST(Log, FormatsNothingBelowTheLoggersLevel) {
    struct Costly {
        explicit operator std::string() const { throw std::logic_error("formatted"); }
    };
    LogCapture log;
    Poco::Logger::get(kor::logName()).setLevel("warning");
    EXPECT_NO_THROW(kor::logInformation("%s", Costly{}));
    EXPECT_EQ(log.take(), Lines{});
}

} // namespace
} // namespace test
