#pragma once

#include "kor/Export.h"
#include "kor/PluginBase.h"

#include <functional>
#include <memory>

namespace kor {

using PluginFactory = std::function<std::shared_ptr<PluginBase>()>;

/// From VivOVAPlugins. `guid` must stay valid until it is unregistered.
KOR_EXPORT void registerPlugin(PluginFactory factory, const char* guid);
KOR_EXPORT void unregisterPlugin(const char* guid);

} // namespace kor

/// What a module defines, and the host looks up by name after loading it.
extern "C" {
KOR_EXPORT const char* PluginGuid();
KOR_EXPORT const char* PluginName();
KOR_EXPORT int PluginType();
KOR_EXPORT void PluginLoad();
KOR_EXPORT void PluginUnLoad();
}
