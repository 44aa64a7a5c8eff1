#pragma once

#include <csignal>

namespace standin {

/// Holds SIGINT and SIGTERM back until `wait`. Make it before any thread starts.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
    }

    void wait() const {
        int received = 0;
        sigwait(&signals, &received);
    }

private:
    sigset_t signals{};
};

} // namespace standin
