#pragma once

#include "pluginpux/HostMessage.h"

#include <string>
#include <string_view>

namespace kor {

struct PluginPUXImpl;

/// Drives the micro-service's route monitoring from the messages that the host pushes: uploads of
/// a mission's GUID, and telemetry.
///
/// What is monitored is the service's to know. The only state on this side is the last "apMode",
/// which all monitors of the process share, so any number may run at once on any threads.
class RouteMonitor {
public:
    /// A mission's route is the file `folder` + GUID + ".json"; the folder's text is not copied.
    /// `send` is never called under a lock, so it may push a message back.
    RouteMonitor(PluginPUXImpl& state, std::string_view folder, SendToHost send)
        : impl(state), routeFolder(folder), sendToHost(std::move(send)) {}

    /// Blocks for up to five seconds a remote call. Failures are logged, not thrown.
    void handleMessage(const std::string& text) const;

private:
    void recoverRoute() const;

    void handleUpload(const HostMessage& record, const std::string& text) const;
    void startMission(const std::string& guid) const;
    void stopRoute() const;
    void stopRouteIfRunning() const;

    void handleTelemetry(const HostMessage& record) const;
    void feedTelemetry(const Poco::JSON::Object& standardData) const;
    void endMission() const;

    std::string routeFilePath(const std::string& guid) const;
    bool hasRouteFile(const std::string& guid) const;

    PluginPUXImpl& impl;
    std::string_view routeFolder;
    SendToHost sendToHost;
};

} // namespace kor
