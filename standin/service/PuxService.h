#pragma once

#include "service/RpcServer.h"

#include <deque>
#include <string>

namespace standin {

/// A script for `RpcServer` in the micro-service's place. It keeps the little that route monitoring
/// needs, and answers every other API with an echo. It plans nothing.
///
/// While a route runs, each telemetry that it is fed comes back as a payload message.
struct PuxService {
    void operator()(RpcServer& server, const Request& request);

    std::string missionGuid; ///< All of the configuration that it keeps.
    std::string routePath;
    bool routeRunning = false;
    std::deque<std::string> payloadMessages;
};

} // namespace standin
