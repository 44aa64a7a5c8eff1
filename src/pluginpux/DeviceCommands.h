#pragma once

#include <Poco/JSON/Object.h>

// Host messages for the plugin that drives the payload device. Each switches its device off.

namespace kor {

Poco::JSON::Object::Ptr megaphoneCommand();
Poco::JSON::Object::Ptr searchlightCommand();

} // namespace kor
