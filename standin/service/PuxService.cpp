#include "service/PuxService.h"

#include <Poco/JSON/Parser.h>
#include <Poco/JSONString.h>

#include <stdexcept>

namespace standin {
namespace {

std::string success(const std::string& message, const std::string& data = "null") {
    return R"({"code":200,"data":)" + data + R"(,"msg":"stand-in: )" + message +
           R"(","success":"true"})";
}

Poco::JSON::Object::Ptr parseObject(const std::string& text) {
    return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
}

std::string nextPayloadMessage(PuxService& service) {
    if (service.payloadMessages.empty()) {
        return {};
    }
    std::string message = std::move(service.payloadMessages.front());
    service.payloadMessages.pop_front();
    return message;
}

std::string resultOf(PuxService& service, const std::string& api, const std::string& argument) {
    if (api == "getConfig") {
        return success("the configuration",
                       R"({"mission":{"guid":)" + Poco::toJSON(service.missionGuid) + "}}");
    }
    if (api == "setConfig") {
        service.missionGuid = parseObject(argument)->optValue("mission.guid", service.missionGuid);
        return success("only mission.guid is kept");
    }
    if (api == "setControlRoute") {
        service.routePath = parseObject(argument)->optValue("path", std::string());
        return success("the path is kept, the file is not read");
    }
    if (api == "startControlRoute" || api == "stopControlRoute") {
        service.routeRunning = api == "startControlRoute" && !service.routePath.empty();
        return success(service.routeRunning ? "a route runs" : "no route runs");
    }
    if (api == "feedTelemetry") {
        if (service.routeRunning) {
            service.payloadMessages.push_back(R"({"api":"standInEcho","data":)" + argument + '}');
        }
        return success("nothing is monitored");
    }
    if (api == "getPayloadMessage") {
        return nextPayloadMessage(service);
    }
    if (api.empty()) {
        throw std::invalid_argument("unknown function");
    }
    return success("an echo, nothing was planned",
                   R"({"api":")" + api + R"(","echo":)" + Poco::toJSON(argument) + '}');
}

} // namespace

void PuxService::operator()(RpcServer& server, const Request& request) {
    if (request.header.bodyLength == 0) {
        return; // A heartbeat.
    }
    if (request.api == "isControlRouteRunning") {
        server.answerBool(request, routeRunning);
        return;
    }
    try {
        server.answer(request, resultOf(*this, request.api, request.argument.value_or("")));
    } catch (const std::exception& error) {
        server.fail(request, error.what());
    }
}

} // namespace standin
