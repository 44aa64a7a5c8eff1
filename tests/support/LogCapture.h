#pragma once

#include "support/Recorder.h"

#include <Poco/Message.h>

#include <string>
#include <string_view>

namespace test {

/// Takes over the host's logger, at information level, while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The lines since the last `take`, decoded from GBK, as "E text", "W text" or "I text".
    Lines take();

    /// Whether a line not yet taken holds `text`.
    bool contains(std::string_view text) const;

    /// From now on the logger throws, as one on a full disk does.
    static void breakLogger();

    Recorder<Poco::Message> messages;
};

} // namespace test
