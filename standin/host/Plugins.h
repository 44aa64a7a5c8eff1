#pragma once

#include "kor/PluginRegistration.h"

#include <string_view>

namespace standin {

/// The host's side of `kor::registerPlugin`. Empty for a GUID that is not registered.
KOR_EXPORT kor::PluginFactory findPluginFactory(std::string_view guid);

} // namespace standin
