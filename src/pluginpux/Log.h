#pragma once

#include <Poco/Any.h>
#include <Poco/Logger.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Logging to the host's logger:
//
//     logWarning("Call %s timeout, after %d", name, milliseconds);
//
// A pattern is a UTF-8 constant and reaches the logger in GBK, which is what the host's log is
// kept in. Its values, texts or integers of any type, pass byte for byte. A call throws whatever
// the host's logger throws.

namespace kor {

/// A pattern and the place where it is logged. One that does not have a placeholder (%s, %d or %u)
/// for each value does not compile.
template <std::size_t ValueCount>
struct LogPattern {
    consteval LogPattern(const char* utf8, const char* callerFile = __builtin_FILE(),
                         int callerLine = __builtin_LINE())
        : text(utf8), file(callerFile), line(callerLine) {
        if (std::count(text.begin(), text.end(), '%') != ValueCount) {
            throw std::logic_error("placeholders and values differ in number");
        }
    }

    std::string_view text;
    const char* file;
    int line;
};

namespace detail {

Poco::Logger& hostLogger();

/// `values` are all of type std::string.
std::string formatLogText(std::string_view pattern, const std::vector<Poco::Any>& values);

template <typename Value>
std::string toLogText(const Value& value) {
    if constexpr (std::is_same_v<Value, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_integral_v<Value>) {
        return std::to_string(value);
    } else {
        return std::string(value);
    }
}

template <typename... Values>
void log(Poco::Message::Priority level, LogPattern<sizeof...(Values)> pattern,
         const Values&... values) {
    Poco::Logger& logger = hostLogger();
    if (logger.is(level)) {
        const std::string text = formatLogText(pattern.text, {Poco::Any(toLogText(values))...});
        logger.log(Poco::Message(logger.name(), text, level, pattern.file, pattern.line));
    }
}

} // namespace detail

template <typename... Values>
void logError(LogPattern<sizeof...(Values)> pattern, const Values&... values) {
    detail::log(Poco::Message::PRIO_ERROR, pattern, values...);
}

template <typename... Values>
void logWarning(LogPattern<sizeof...(Values)> pattern, const Values&... values) {
    detail::log(Poco::Message::PRIO_WARNING, pattern, values...);
}

template <typename... Values>
void logInformation(LogPattern<sizeof...(Values)> pattern, const Values&... values) {
    detail::log(Poco::Message::PRIO_INFORMATION, pattern, values...);
}

} // namespace kor
