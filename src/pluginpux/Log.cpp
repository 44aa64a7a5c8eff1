#include "pluginpux/Log.h"

#include "kor/LogName.h"

#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/Windows936Encoding.h>

namespace kor::detail {
namespace {

std::string toGbk(std::string_view text) {
    const Poco::UTF8Encoding utf8;
    const Poco::Windows936Encoding gbk;
    std::string converted;
    Poco::TextConverter(utf8, gbk).convert(std::string(text), converted);
    return converted;
}

} // namespace

Poco::Logger& hostLogger() {
    return Poco::Logger::get(logName());
}

std::string formatLogText(std::string_view pattern, const std::vector<Poco::Any>& values) {
    // Poco prints "[ERRFMT]" unless a value has exactly its placeholder's type, so all go as texts.
    // No byte of a GBK character is a '%'.
    std::string gbkPattern = toGbk(pattern);
    Poco::replaceInPlace(gbkPattern, "%d", "%s");
    Poco::replaceInPlace(gbkPattern, "%u", "%s");

    std::string text;
    Poco::format(text, gbkPattern, values);
    return text;
}

} // namespace kor::detail
