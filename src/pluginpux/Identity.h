#pragma once

#include <string>
#include <string_view>

namespace kor {

inline constexpr const char* pluginGuid = "{9A6A04EC-D218-4815-8E88-6DC545D492C8}";
inline constexpr const char* pluginName = "VivOVAPUXService";
inline constexpr int pluginType = 5;

/// The form in which MQTT topics carry `pluginGuid`.
inline std::string guidWithoutBraces() {
    const std::string_view guid = pluginGuid;
    return std::string(guid.substr(1, guid.size() - 2));
}

} // namespace kor
