#pragma once

#include "pluginpux/PluginPuxImpl.h"

#include "support/LogCapture.h"
#include "support/TestService.h"
#include "support/Texts.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace test {

/// The plugin's private state, connected to a service. No payload thread adds calls of its own.
struct Connected : testing::Test {
    Connected() { impl->openRpcClient("127.0.0.1", service.port()); }

    /// Has `stop` begin while the service works on a call of this API.
    void beginStopDuring(const std::string& api, const std::string& result = "{}") {
        service.intercept(api,
                          [state = impl.get(), result](RpcServer& server, const Request& call) {
                              state->stopping = true;
                              server.answer(call, result);
                          });
    }

    LogCapture log;
    TestService service;
    std::shared_ptr<kor::PluginPUXImpl> impl = std::make_shared<kor::PluginPUXImpl>();
};

} // namespace test
