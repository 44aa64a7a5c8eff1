#pragma once

#include "kor/Export.h"
#include "kor/PluginBase.h"

#include <Poco/JSON/Object.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kor {

struct PluginPUXImpl;

/// The plugin: a bridge between the host and the PUX flight-planning micro-service.
///
/// Any thread of the host may call it; `start` and `stop` run one at a time. The message callback
/// may call `pushMessage`. It must not start, stop or release the plugin, since those wait for the
/// payload thread, on which it may be running.
class KOR_EXPORT PluginPUX final : public PluginBase {
public:
    static std::shared_ptr<PluginPUX> createInstance();

    /// Ends the payload thread and the connection, should the host not have called `stop`.
    ~PluginPUX() override;

    /// Connects, registers the routes, subscribes the command topics and starts the payload thread.
    /// A service that is away delays this by three seconds but does not fail it. A failure is
    /// logged, and what was done before it stays done.
    void start(std::shared_ptr<WebApiBasic> hostWebApi, std::shared_ptr<MqttClient> hostMqttClient,
               std::string ip, std::uint16_t servicePort) override;

    /// Undoes `start`, but for the routes: they stay, and answer that there is no client.
    void stop() override;

    void pushMessage(std::string text) override;

    /// Despite its name, this sends to the host: the message, cut down to a `HostMessage`, goes to
    /// the message callback on the calling thread. A failure is logged.
    void sendMessageToMicroService(Poco::JSON::Object::Ptr message);

private:
    PluginPUX();

    void installWebApis();
    void installMqttApis();

    /// The handlers may outlive this object, so they ask the private state for the same directly.
    bool reconnectRpcClient();

    std::shared_ptr<PluginPUXImpl> impl;
};

} // namespace kor
