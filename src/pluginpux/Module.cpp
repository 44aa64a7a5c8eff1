#include "pluginpux/Identity.h"
#include "pluginpux/PluginPux.h"

#include "kor/PluginRegistration.h"

const char* PluginGuid() {
    return kor::pluginGuid;
}

const char* PluginName() {
    return kor::pluginName;
}

int PluginType() {
    return kor::pluginType;
}

void PluginLoad() {
    kor::registerPlugin(&kor::PluginPUX::createInstance, PluginGuid());
}

void PluginUnLoad() {
    kor::unregisterPlugin(PluginGuid());
}
