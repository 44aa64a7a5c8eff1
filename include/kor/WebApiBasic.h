#pragma once

#include "kor/Export.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace kor {

/// The route registry of the host's HTTP server.
class KOR_EXPORT WebApiBasic {
public:
    using RouteParameters = std::unordered_map<std::string, std::string>;

    /// Runs on the server's threads, possibly on several at once.
    using Handler = std::function<void(Poco::Net::HTTPServerRequest&,
                                       Poco::Net::HTTPServerResponse&, const RouteParameters&)>;

    virtual ~WebApiBasic();

    /// A route cannot be removed, so its handler may be called after its plugin is gone.
    virtual void apiRegist(std::string route, Handler handler) = 0;
};

} // namespace kor
