#pragma once

#include "service/PuxService.h"
#include "support/Port.h"
#include "support/Recorder.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace test {

using standin::Request;
using standin::RpcServer;

/// The stand-in service, for a test to watch, to interfere with, and to take away and bring back.
class TestService {
public:
    TestService() { start(); }

    std::uint16_t port() const { return reserved.number(); }

    void start() {
        server.emplace([this](RpcServer& self, const Request& request) { serve(self, request); },
                       port());
    }

    /// The configuration survives this, the control route does not.
    void stop() {
        server.reset();
        change([](standin::PuxService& service) { service.routeRunning = false; });
    }

    template <typename Change>
    void change(const Change& apply) {
        const std::lock_guard lock(mutex);
        apply(state);
    }

    /// From now on `script` has the calls of this API. An empty one gives them back.
    void intercept(const std::string& api, RpcServer::Script script) {
        const std::lock_guard lock(mutex);
        scripts[api] = std::move(script);
    }

    void answerWith(const std::string& api, const std::string& result) {
        intercept(api,
                  [result](RpcServer& self, const Request& call) { self.answer(call, result); });
    }

    /// The error text is "refused".
    void refuse(const std::string& api) {
        intercept(api, [](RpcServer& self, const Request& call) { self.fail(call, "refused"); });
    }

    /// The calls go to `held`, unanswered.
    void hold(const std::string& api) {
        intercept(api, [this](RpcServer&, const Request& call) { held.add(call); });
    }

    std::ptrdiff_t count(const std::string& call) const {
        const Lines all = calls.all();
        return std::count(all.begin(), all.end(), call);
    }

    Recorder<> calls; ///< "api(argument)", or "api" for a call without one.
    Recorder<Request> held;

private:
    void serve(RpcServer& self, const Request& request) {
        if (request.header.bodyLength == 0) {
            return;
        }
        const std::lock_guard lock(mutex);
        calls.add(request.argument ? request.api + '(' + *request.argument + ')' : request.api);
        if (const RpcServer::Script& script = scripts[request.api]) {
            script(self, request);
        } else {
            state(self, request);
        }
    }

    ReservedPort reserved;
    std::mutex mutex;
    standin::PuxService state;
    std::map<std::string, RpcServer::Script> scripts;

public:
    std::optional<RpcServer> server; ///< Last, since its thread uses all of the above.
};

} // namespace test
