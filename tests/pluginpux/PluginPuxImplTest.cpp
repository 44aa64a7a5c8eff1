#include "pluginpux/PluginPuxImpl.h"

#include "pluginpux/Connected.h"

#include <Poco/Net/StreamSocket.h>
#include <gmock/gmock.h>

#include <pthread.h>

namespace test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

/// While this lives no thread can start, since its stack would not fit in the address space.
class NoNewThreads {
public:
    NoNewThreads() {
        pthread_getattr_default_np(&usual);
        pthread_attr_t impossible;
        pthread_attr_init(&impossible);
        pthread_attr_setstacksize(&impossible, SIZE_MAX / 2);
        pthread_setattr_default_np(&impossible);
        pthread_attr_destroy(&impossible);
    }

    ~NoNewThreads() {
        pthread_setattr_default_np(&usual);
        pthread_attr_destroy(&usual);
    }

private:
    pthread_attr_t usual{};
};

TEST_F(Connected, KeepsTheOldClientWorkingWhenNoNewOneCanBeMade) {
    {
        const NoNewThreads shortage;
        EXPECT_FALSE(impl->reconnectRpcClient());
    }
    EXPECT_THAT(log.take(), ElementsAre(StartsWith("E Reconnect RPC client failed: ")));

    service.answerWith("getConfig", "still here");
    EXPECT_EQ(kor::LockedClient(*impl).callForString("getConfig"), "still here");
}

TEST(PluginPuxImpl, MakesAClientThatPausesBetweenAttemptsAndSendsHeartbeats) {
    Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0));
    const Poco::Timespan limit(patience.count(), 0);
    const LogCapture log;
    kor::PluginPUXImpl impl;
    Poco::Net::StreamSocket peer;

    const auto sixPauses = timeOf([&] {
        impl.openRpcClient("127.0.0.1", listener.address().port());
        for (int attempt = 0; attempt < 7; ++attempt) {
            peer.close();
            ASSERT_TRUE(listener.poll(limit, Poco::Net::Socket::SELECT_READ));
            peer = listener.acceptConnection();
        }
    });
    EXPECT_GE(sixPauses, 3s);
    EXPECT_LT(sixPauses, 6s);

    std::string frame(rpc::headerLength, '?');
    peer.setReceiveTimeout(limit);
    peer.receiveBytes(frame.data(), rpc::headerLength, MSG_WAITALL);
    EXPECT_EQ(frame, '\x27' + std::string(19, '\0'));
}

} // namespace
} // namespace test
