#include "pluginpux/PayloadRelay.h"

#include "pluginpux/Connected.h"

#include <gmock/gmock.h>

namespace test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::StartsWith;

const std::string asked = "isControlRouteRunning()";
const std::string fetched = "getPayloadMessage()";

struct PayloadRelay : Connected {
    ~PayloadRelay() override { stop(); }

    void queue(const std::deque<std::string>& messages) {
        service.change([&](standin::PuxService& state) {
            state.routeRunning = true;
            state.payloadMessages = messages;
        });
    }

    void start() {
        impl->running = true;
        thread = std::thread([this] {
            kor::payloadMessageLoop(*impl, [this](const Poco::JSON::Object::Ptr& message) {
                sent.add(kor::messageToJson(kor::messageFromJson(message)));
                afterSend();
            });
        });
    }

    void stop() {
        impl->running = false;
        if (thread.joinable()) {
            thread.join();
        }
    }

    /// Runs the relay until it has made this many calls, and returns those.
    Lines runFor(std::size_t callCount) {
        start();
        EXPECT_TRUE(eventually([&] { return service.calls.size() >= callCount; }));
        stop();
        Lines calls = service.calls.take();
        calls.resize(callCount);
        return calls;
    }

    Recorder<> sent;
    std::function<void()> afterSend = [] {};
    std::thread thread;
};

TEST_F(PayloadRelay, DrainsTheQueueInOrderAndSkipsWhatIsNoJsonObject) {
    queue({payload(1), "[1]", "{", "null", payload(2)});
    EXPECT_EQ(runFor(10), (Lines{asked, fetched, fetched, fetched, fetched, fetched, fetched, asked,
                                 fetched, asked}));
    EXPECT_EQ(sent.all(), (Lines{payload(1), payload(2)}));
    EXPECT_THAT(log.take(),
                ElementsAre(StartsWith("W 载荷 JSON 解析失败: Bad cast exception: Can not convert"),
                            StartsWith("W 载荷 JSON 解析失败: JSON Exception: "),
                            "W 载荷 JSON 解析失败: Invalid access: Can not extract empty value."));
}

TEST_F(PayloadRelay, PausesBetweenPassesAndFetchesNothingUnlessARouteIsKnownToRun) {
    EXPECT_GE(timeOf([&] { EXPECT_THAT(runFor(21), Each(asked)); }), 100ms);

    queue({payload(1)});
    service.refuse("isControlRouteRunning");
    EXPECT_THAT(runFor(3), Each(asked));
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(PayloadRelay, EndsThePassWhenAFetchFails) {
    queue({});
    service.refuse("getPayloadMessage");
    EXPECT_EQ(runFor(3), (Lines{asked, fetched, asked}));
    EXPECT_EQ(log.take().at(0), "W getPayloadMessage 异常: refused");
}

TEST_F(PayloadRelay, MakesNoCallThatWouldHoldTheClientWhileTheServiceIsAway) {
    service.stop();
    ASSERT_TRUE(eventually([&] { return !impl->currentRpcClient()->isConnected(); }));
    start();
    EXPECT_FALSE(eventually([&] { return timeOf([&] { impl->currentRpcClient(); }) > 3s; }, 200ms));
}

TEST_F(PayloadRelay, StopsInTheMiddleOfADrain) {
    queue({payload(1), payload(2)});
    afterSend = [&] { impl->running = false; };
    EXPECT_EQ(runFor(2), (Lines{asked, fetched}));
    EXPECT_EQ(sent.all(), Lines{payload(1)});
}

TEST_F(PayloadRelay, RelaysWhatItHasFetchedAndThenFallsSilentOnceStopHasBegun) {
    queue({});
    beginStopDuring("getPayloadMessage", payload(1));
    start();
    ASSERT_TRUE(eventually([&] { return sent.size() > 0; }));
    EXPECT_FALSE(eventually([&] { return service.calls.size() > 2; }, 200ms));
    EXPECT_EQ(sent.all(), Lines{payload(1)});
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(PayloadRelay, OutlivesWhateverTheHostThrows) {
    queue({payload(1), payload(2), payload(3)});
    afterSend = [&] {
        if (sent.size() == 1) {
            throw std::runtime_error("host busy");
        }
        throw 42;
    };
    LogCapture::breakLogger();
    start();
    EXPECT_TRUE(eventually([&] { return sent.size() == 3; }));
    EXPECT_EQ(log.take(),
              (Lines{"W 载荷 JSON 解析异常: host busy", "W 载荷消息线程异常: Cannot write file"}));
}

} // namespace
} // namespace test
