// VivOVAPlugins, as far as a plugin needs it.

#include "host/Plugins.h"

#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex factoriesMutex;
std::map<std::string, kor::PluginFactory, std::less<>> factories;

} // namespace

void kor::registerPlugin(PluginFactory factory, const char* guid) {
    const std::lock_guard lock(factoriesMutex);
    factories.insert_or_assign(guid, std::move(factory));
}

void kor::unregisterPlugin(const char* guid) {
    const std::lock_guard lock(factoriesMutex);
    factories.erase(guid);
}

kor::PluginFactory standin::findPluginFactory(std::string_view guid) {
    const std::lock_guard lock(factoriesMutex);
    const auto found = factories.find(guid);
    return found == factories.end() ? nullptr : found->second;
}
