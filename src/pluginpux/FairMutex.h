#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace kor {

/// A mutex that starves nobody, for one that is held for seconds at a time. A thread that releases
/// a std::mutex and takes it again at once nearly always beats those that sleep on it.
///
/// Waiters are served in order. A newcomer may pass them only while they have not waited long,
/// since a strict queue would cost every short hold a wake-up under load.
class FairMutex {
public:
    void lock() {
        std::unique_lock guard(mutex);
        if (held || isSomeoneOverdue()) {
            Waiter self;
            waiters.push_back(&self);
            self.turn.wait(guard, [&] { return !held && waiters.front() == &self; });
            waiters.pop_front();
        }
        held = true;
    }

    void unlock() {
        const std::lock_guard guard(mutex);
        held = false;
        if (!waiters.empty()) {
            waiters.front()->turn.notify_one();
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Waiter {
        Clock::time_point overdueAt = Clock::now() + std::chrono::milliseconds(50);
        std::condition_variable turn;
    };

    bool isSomeoneOverdue() const {
        return !waiters.empty() && waiters.front()->overdueAt < Clock::now();
    }

    std::mutex mutex; ///< Guards the next two.
    bool held = false;
    std::deque<Waiter*> waiters;
};

} // namespace kor
