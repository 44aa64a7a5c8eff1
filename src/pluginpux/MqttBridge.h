#pragma once

#include "kor/MqttClient.h"

#include <memory>

namespace kor {

struct PluginPUXImpl;

/// Subscribes the two command topics. A request that arrives on one runs on this plugin, and is
/// answered through this client on the same topic. The callback never throws, and owns neither.
void subscribeCommands(const std::shared_ptr<MqttClient>& client,
                       const std::weak_ptr<PluginPUXImpl>& plugin);

void unsubscribeCommands(MqttClient& client);

} // namespace kor
