#include "pluginpux/Identity.h"
#include "pluginpux/PluginPux.h"

#include "kor/Export.h"
#include "kor/PluginRegistration.h"

// The host looks these up by their plain names. An SDK may declare them in another way, or not at
// all, so they state their own linkage and visibility, in a namespace where nothing clashes.
namespace entry_points {
extern "C" {

KOR_EXPORT const char* PluginGuid() {
    return kor::pluginGuid;
}

KOR_EXPORT const char* PluginName() {
    return kor::pluginName;
}

KOR_EXPORT int PluginType() {
    return kor::pluginType;
}

KOR_EXPORT void PluginLoad() {
    kor::registerPlugin(&kor::PluginPUX::createInstance, PluginGuid());
}

KOR_EXPORT void PluginUnLoad() {
    kor::unregisterPlugin(PluginGuid());
}

} // extern "C"
} // namespace entry_points
