#pragma once

#include <chrono>
#include <thread>

namespace test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// How long to wait for what must happen. It only runs out in a test that fails.
inline constexpr auto patience = 20s;

/// The same for megabytes, whose every copy is slow under ThreadSanitizer on a busy machine.
inline constexpr auto bulkPatience = 100s;

/// Waits until `condition` holds, and says whether it did in time.
template <typename Condition>
[[nodiscard]] bool eventually(const Condition& condition, Clock::duration limit = patience) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

template <typename Step>
Clock::duration timeOf(const Step& step) {
    const auto begin = Clock::now();
    step();
    return Clock::now() - begin;
}

} // namespace test
