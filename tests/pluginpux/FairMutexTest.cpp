#include "pluginpux/FairMutex.h"

#include "support/Wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace test {
namespace {

TEST(FairMutex, LetsTheWaitersInBetweenTheLongHoldsOfAThreadThatComesStraightBack) {
    kor::FairMutex mutex;
    int served = 0;
    std::vector<std::jthread> waiters(8);
    std::unique_lock hog(mutex);
    for (std::jthread& waiter : waiters) {
        waiter = std::jthread([&] {
            const std::lock_guard lock(mutex);
            ++served;
        });
    }
    EXPECT_FALSE(eventually([&] { return served > 0; }, 300ms));

    // One hold is enough for a waiter that has arrived. The others allow for a slow start.
    for (int hold = 0; hold < 4 && served < 8; ++hold) {
        std::this_thread::sleep_for(300ms);
        hog.unlock();
        hog.lock();
    }
    EXPECT_EQ(served, 8);
}

} // namespace
} // namespace test
