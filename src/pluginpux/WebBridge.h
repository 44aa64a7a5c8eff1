#pragma once

#include "kor/WebApiBasic.h"

#include <memory>

namespace kor {

struct PluginPUXImpl;

/// Registers a route for each API. Its handler sends the request's body to the micro-service as it
/// came, and writes the reply as it came. It sets no status and no header, for errors neither, and
/// never throws.
void registerRoutes(WebApiBasic& webApi, const std::weak_ptr<PluginPUXImpl>& plugin);

} // namespace kor
