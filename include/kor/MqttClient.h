#pragma once

#include "kor/Export.h"

#include <Poco/JSON/Object.h>

#include <functional>
#include <string>

namespace kor {

/// The host's MQTT client. Any thread may call it.
class KOR_EXPORT MqttClient {
public:
    /// Runs on a thread of the host for each message, with the parsed payload and its topic.
    using Callback = std::function<void(const Poco::JSON::Object& message, std::string topic)>;

    virtual ~MqttClient();

    virtual void Subscribe(Callback callback, std::string topic, int qos) = 0;
    virtual void Unsubscribe(std::string topic) = 0;

    /// The three integers are delivery options that only the host interprets.
    virtual bool PublishMessage(std::string message, std::string topic, int, int, int) = 0;
};

} // namespace kor
