#pragma once

#include "pluginpux/HostMessage.h"

namespace kor {

struct PluginPUXImpl;

/// The payload thread's body. While a control route runs, it fetches the payload messages that the
/// micro-service has queued and sends them on in order. Returns once `impl.running` is false.
void payloadMessageLoop(PluginPUXImpl& impl, const SendToHost& sendToHost);

} // namespace kor
