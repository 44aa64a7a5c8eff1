#pragma once

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kor {

/// The envelope of everything exchanged with the host, with other plugins and over MQTT.
struct HostMessage {
    std::string api;       ///< The operation; over MQTT, "request" or "response".
    std::string interface; ///< The operation; over MQTT, the API's name.
    std::string guid;      ///< The sender.
    std::int32_t msgId = 0;
    std::int32_t seq = 0;
    Poco::JSON::Object::Ptr data; ///< May be null. Shared with the object it was read from.
    Poco::JSON::Array::Ptr to;    ///< The receivers. May be null, and is shared like `data`.
};

/// Hands a message to the host. It reports its own failures.
using SendToHost = std::function<void(Poco::JSON::Object::Ptr)>;

/// A missing member keeps its default, as does a "data" or "to" of the wrong kind. Any other
/// member that does not convert throws, and so does a null pointer.
HostMessage messageFromJson(const Poco::JSON::Object& object);
HostMessage messageFromJson(Poco::JSON::Object::Ptr object);

/// Always writes all seven members.
std::string messageToJson(const HostMessage& message);

} // namespace kor
