#include "host/ConsoleLog.h"

#include "kor/LogName.h"

#include <Poco/Channel.h>
#include <Poco/PatternFormatter.h>
#include <Poco/String.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/Windows936Encoding.h>

#include <algorithm>
#include <cstdio>

namespace standin {
namespace {

/// A plugin's message may begin in GBK and go on in UTF-8, from its first ": " at the latest.
std::string toUtf8(const std::string& text) {
    const Poco::UTF8Encoding utf8;
    const Poco::Windows936Encoding gbk;
    const std::size_t split = std::min(text.find(": "), text.size());
    const std::string head = text.substr(0, split);

    std::string converted;
    if (Poco::TextConverter(utf8, utf8).convert(head, converted) > 0) {
        converted.clear();
        Poco::TextConverter(gbk, utf8).convert(head, converted);
    }
    Poco::TextConverter(utf8, utf8).convert(text.substr(split), converted);
    return converted;
}

class ConsoleChannel : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        std::string line;
        prefix.format(message, line);
        line += toUtf8(message.getText());
        Poco::replaceInPlace(line, "\n", "\\n");
        Poco::replaceInPlace(line, "\r", "\\r");
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

private:
    Poco::PatternFormatter prefix{"%H:%M:%S.%i [%p] "};
};

} // namespace

void logToConsole(const std::string& level) {
    hostLog().setLevel(level);
    hostLog().setChannel(new ConsoleChannel);
}

Poco::Logger& hostLog() {
    return Poco::Logger::get(kor::logName());
}

} // namespace standin
