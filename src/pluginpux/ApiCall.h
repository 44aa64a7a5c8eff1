#pragma once

#include "pluginpux/ApiTable.h"

#include <string>
#include <string_view>

namespace kor {

struct PluginPUXImpl;

// Clients rely on these byte for byte: on the spaces, and on "success" being a text.
inline constexpr const char* clientMissingReply =
    R"({"code": 400, "msg": "rpc client is null", "data": null, "success": "false"})";
inline constexpr const char* emptyResultReply =
    R"({"code": 400, "msg": "result is empty", "data": null, "success": "false"})";
inline constexpr const char* timeoutReply =
    R"({"code": 400, "msg": "rpc call timeout", "data": null, "success": "false"})";
inline constexpr const char* callFailureReply =
    R"({"code": 400, "msg": "rpc call failed", "data": null, "success": "false"})";
inline constexpr const char* handlerFailureReply =
    R"({"code": 400, "msg": "web call failed", "data": null, "success": "false"})";

/// Calls an API of the micro-service, and returns its result or one of the replies above.
///
/// A try that runs out of time is repeated on a new connection, so the service may run the call up
/// to three times. Nothing else is repeated. Throws only if a failure cannot even be logged.
std::string callApi(PluginPUXImpl& impl, const Api& api, std::string_view parameterText);

} // namespace kor
