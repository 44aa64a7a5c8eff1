#pragma once

namespace kor {

/// Runs a step whose failure has nowhere to go. Above all that is the log line of an outermost
/// handler: a logger that throws, on a full disk say, must not take the host down.
template <typename Step>
void bestEffort(const Step& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

} // namespace kor
