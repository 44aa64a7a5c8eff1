#include "pluginpux/WebBridge.h"

#include "pluginpux/ApiCall.h"
#include "pluginpux/BestEffort.h"
#include "pluginpux/Json.h"
#include "pluginpux/Log.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/StreamCopier.h>

#include <istream>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace kor {

using Poco::Net::HTTPRequest;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

namespace {

constexpr const char* routePrefix = "/index/api/pux/";
constexpr const char* methodRefusal =
    "use form-data, only POST、GET、PUT、DELETE method is allowed";

bool isAllowed(const std::string& method) {
    return method == HTTPRequest::HTTP_POST || method == HTTPRequest::HTTP_GET ||
           method == HTTPRequest::HTTP_PUT || method == HTTPRequest::HTTP_DELETE;
}

/// Throws rather than return a part of the body.
std::string readBody(HTTPServerRequest& request) {
    std::string body;
    Poco::StreamCopier::copyToString(request.stream(), body);

    // To the stream, a client that hangs up early is just the end. Chunks overrule a length.
    const bool cutShort = !request.getChunkedTransferEncoding() &&
                          std::cmp_less(body.size(), request.getContentLength64());
    if (cutShort || request.stream().bad()) {
        throw std::runtime_error("the request's body is incomplete");
    }
    return body;
}

/// Fills `parameterText` if the request is accepted, and `replyText` if it is refused.
void decodeHttpRequest(HTTPServerRequest& request, std::string& parameterText,
                       std::string& replyText) {
    if (isAllowed(request.getMethod())) {
        parameterText = readBody(request);
    } else {
        logError(methodRefusal);
        replyText = makeErrorReply(-1, methodRefusal);
    }
}

std::string replyTo(HTTPServerRequest& request, const Api& api,
                    const std::weak_ptr<PluginPUXImpl>& plugin) {
    std::string parameterText;
    std::string replyText;
    decodeHttpRequest(request, parameterText, replyText);
    if (!replyText.empty()) {
        return replyText;
    }
    const auto impl = plugin.lock();
    return impl ? callApi(*impl, api, parameterText) : clientMissingReply;
}

void serve(HTTPServerRequest& request, HTTPServerResponse& response, const Api& api,
           const std::weak_ptr<PluginPUXImpl>& plugin) {
    try {
        const std::string replyText = replyTo(request, api, plugin);
        logInformation("web api get result from rpc api %s, response send", api.name);
        response.send() << replyText;
    } catch (...) {
        bestEffort([&] { logInformation("web api get error from rpc api %s", api.name); });
        if (!response.sent()) {
            bestEffort([&] { response.send() << handlerFailureReply; });
        }
    }
}

} // namespace

void registerRoutes(WebApiBasic& webApi, const std::weak_ptr<PluginPUXImpl>& plugin) {
    for (const Api& api : apiTable) {
        webApi.apiRegist(routePrefix + std::string(api.name),
                         [api, plugin](HTTPServerRequest& request, HTTPServerResponse& response,
                                       const auto& /*routeParameters*/) {
                             serve(request, response, api, plugin);
                         });
    }
}

} // namespace kor
