/*
 * Puts a recording channel on the host's logger and turns what it records into lines of text on
 * demand. Messages are kept as they were logged and are decoded only when `take` or `contains`
 * asks. The flag that breaks the logger is shared by the whole process, so each new capture clears
 * it.
 */
#include "support/LogCapture.h"

#include "kor/LogName.h"

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/Windows936Encoding.h>

#include <algorithm>
#include <atomic>

namespace test {
namespace {

std::atomic<bool> loggerIsBroken = false;

class RecordingChannel : public Poco::Channel {
public:
    explicit RecordingChannel(Recorder<Poco::Message>& target) : messages(target) {}

    void log(const Poco::Message& message) override {
        // Recorded before the throw, so a test still sees the message on which the logger failed.
        messages.add(message);
        if (loggerIsBroken) {
            throw Poco::WriteFileException("no space left");
        }
    }

private:
    Recorder<Poco::Message>& messages;
};

std::string toLine(const Poco::Message& message) {
    // Poco's priorities run from 1, fatal, to 8, trace, so the question mark only fills index 0.
    // An error is 3 and gives "E ".
    std::string line = {"?FCEWNIDT"[message.getPriority()], ' '};
    const Poco::Windows936Encoding gbk;
    const Poco::UTF8Encoding utf8;
    // The converter appends, which keeps the letter and the space already in the line.
    Poco::TextConverter(gbk, utf8).convert(message.getText(), line);
    return line;
}

} // namespace

LogCapture::LogCapture() {
    loggerIsBroken = false;
    Poco::Logger& logger = Poco::Logger::get(kor::logName());
    logger.setChannel(new RecordingChannel(messages));
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
}

LogCapture::~LogCapture() {
    // The channel refers to `messages`, so it must be off the logger before that member is
    // destroyed.
    Poco::Logger::get(kor::logName()).setChannel(nullptr);
}

Lines LogCapture::take() {
    Lines lines;
    std::ranges::transform(messages.take(), std::back_inserter(lines), toLine);
    return lines;
}

bool LogCapture::contains(std::string_view text) const {
    return std::ranges::any_of(messages.all(), [&](const Poco::Message& message) {
        return toLine(message).find(text) != std::string::npos;
    });
}

void LogCapture::breakLogger() {
    loggerIsBroken = true;
}

} // namespace test
