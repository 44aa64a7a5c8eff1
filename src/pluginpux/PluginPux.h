#pragma once

#include "kor/Export.h"
#include "kor/PluginBase.h"

#include <Poco/JSON/Object.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kor {

/// The plugin: a bridge between the host and the PUX flight-planning micro-service.
class KOR_EXPORT PluginPUX final : public PluginBase {
public:
    static std::shared_ptr<PluginPUX> createInstance();

    void stop() override;
    void pushMessage(std::string text) override;

    /// Despite its name, this sends to the host: the message, cut down to a `HostMessage`, goes to
    /// the message callback on the calling thread. A failure is logged.
    void sendMessageToMicroService(Poco::JSON::Object::Ptr message);

private:
    PluginPUX();
};

} // namespace kor
