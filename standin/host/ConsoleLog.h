#pragma once

#include <Poco/Logger.h>

#include <string>

namespace standin {

/// Sends the host's logger to standard error: a line a message, with its level, in UTF-8.
void logToConsole(const std::string& level);

Poco::Logger& hostLog();

} // namespace standin
