#include "pluginpux/RouteMonitor.h"

#include "pluginpux/BestEffort.h"
#include "pluginpux/DeviceCommands.h"
#include "pluginpux/Json.h"
#include "pluginpux/Log.h"
#include "pluginpux/PluginPuxImpl.h"

#include <Poco/File.h>

#include <atomic>
#include <optional>

// Some calls here carry no argument, and others to the same function the empty text. The two
// differ on the wire, and the service may rely on which it gets.

namespace kor {

using Poco::JSON::Object;

namespace {

constexpr std::int32_t unknownApMode = -1;

/// From the last telemetry that came while a route ran. It outlives `stop`, and even an unload.
std::atomic<std::int32_t> lastApMode = unknownApMode;

bool endsMission(std::int32_t previousApMode, std::int32_t apMode) {
    return 2 <= previousApMode && previousApMode <= 26 && 0 <= apMode && apMode <= 1;
}

/// Null, with the reason logged, if the text is not a JSON object.
Object::Ptr parsePushedText(const std::string& text) {
    Poco::Dynamic::Var root;
    try {
        root = parseJson(text);
    } catch (const Poco::Exception& error) {
        logWarning("pushMessage JSON 解析失败: %s", error.displayText());
        return nullptr;
    }
    if (root.isEmpty()) {
        logInformation("pushMessage 空 JSON");
        return nullptr;
    }
    if (root.type() != typeid(Object::Ptr)) {
        logInformation("pushMessage 根结点不是 JSON Object");
        return nullptr;
    }
    return root.extract<Object::Ptr>();
}

bool isOfKind(const HostMessage& record, std::string_view kind) {
    return record.api == kind || record.interface == kind;
}

/// `fallback` stands for a member that is missing or does not convert.
template <typename Value>
Value memberOr(const Object& object, const std::string& key, Value fallback) {
    try {
        return object.has(key) ? object.getValue<Value>(key) : fallback;
    } catch (...) {
        return fallback;
    }
}

std::optional<std::string> configuredMission(const LockedClient& service) {
    const Object::Ptr config = parseJsonObject(service.callForString("getConfig", emptyText));
    const Object::Ptr mission = objectAt(config, {"data", "mission"});
    if (!mission || !mission->has("guid")) {
        return std::nullopt;
    }
    return mission->getValue<std::string>("guid");
}

void configureMission(const LockedClient& service, const std::string& guid) {
    service.callForString("setConfig", stringifyVar(*makeJsonObject({{"mission.guid", guid}})));
}

void startRoute(const LockedClient& service, const std::string& path) {
    service.callForString("setControlRoute", stringifyVar(*makeJsonObject({{"path", path}})));
    service.callForString("startControlRoute");
}

} // namespace

void RouteMonitor::handleMessage(const std::string& text) const {
    try {
        const Object::Ptr root = text.empty() ? nullptr : parsePushedText(text);
        if (!root) {
            return;
        }
        const HostMessage record = messageFromJson(root);
        recoverRoute();

        if (!record.data) {
            return;
        }
        if (isOfKind(record, "uploadGuid")) {
            handleUpload(record, text);
        } else if (isOfKind(record, "pushTelemetry")) {
            handleTelemetry(record);
        }
    } catch (const std::exception& error) {
        bestEffort([&] { logWarning("pushMessage 解析遥测异常: %s", error.what()); });
    }
}

/// Starts the configured mission's route if none runs, as after a restart of the service.
void RouteMonitor::recoverRoute() const {
    // One hold from the question to the start, or an upload could come in between and have its
    // route replaced by the old mission's.
    LockedClient service(impl);
    if (service.callForBool("isControlRouteRunning", emptyText)) {
        return;
    }
    const std::optional<std::string> guid = configuredMission(service);
    if (!guid || !hasRouteFile(*guid)) {
        return;
    }
    try {
        const std::string path = routeFilePath(*guid);
        startRoute(LockedClient(std::move(service)), path); // The hold ends here, either way.
        logInformation("重启后成功开启监控，路线: %s", path);
    } catch (const std::exception& error) {
        logWarning("setControlRoute 失败: %s", error.what());
    }
}

void RouteMonitor::handleUpload(const HostMessage& record, const std::string& text) const {
    logInformation("uploadGuid message: %s", text);
    const Object::Ptr upload = objectAt(record.data, {"message", "data"});
    if (!upload || !upload->has("guid")) {
        return;
    }

    const std::string guid = memberOr(*upload, "guid", std::string());
    if (guid.empty()) {
        logWarning("uploadGuid 消息中未包含有效 guid");
        stopRoute();
    } else if (!hasRouteFile(guid)) {
        logWarning("路线文件不存在，不开启监控: %s", routeFilePath(guid));
        stopRouteIfRunning();
    } else {
        startMission(guid);
    }
}

void RouteMonitor::startMission(const std::string& guid) const {
    try {
        const std::string path = routeFilePath(guid);
        {
            const LockedClient service(impl);
            startRoute(service, path);
            configureMission(service, guid);
        }
        logInformation("已开启监控，路线: %s", path);
    } catch (const std::exception& error) {
        logWarning("setControlRoute 失败: %s", error.what());
        bestEffort([&] { LockedClient(impl).callForString("stopControlRoute"); });
    }
}

void RouteMonitor::stopRoute() const {
    try {
        LockedClient(impl).callForString("stopControlRoute");
    } catch (const std::exception& error) {
        logWarning("stopControlRoute 失败: %s", error.what());
    }
}

void RouteMonitor::stopRouteIfRunning() const {
    bool running = false;
    try {
        running = LockedClient(impl).callForBool("isControlRouteRunning");
    } catch (const std::exception& error) {
        logWarning("stopControlRoute 失败: %s", error.what());
    }
    if (running) {
        stopRoute();
    }
}

void RouteMonitor::handleTelemetry(const HostMessage& record) const {
    if (!isRouteKnownToRun(impl)) {
        return;
    }
    const Object::Ptr standardData = objectAt(record.data, {"message", "data", "standardData"});
    if (!standardData) {
        return;
    }

    const std::int32_t apMode = memberOr(*standardData, "apMode", unknownApMode);
    if (endsMission(lastApMode.exchange(apMode), apMode)) {
        endMission();
    } else {
        feedTelemetry(*standardData);
    }
}

void RouteMonitor::feedTelemetry(const Object& standardData) const {
    try {
        const std::string telemetryText = stringifyVar(standardData);
        LockedClient(impl).callForString("feedTelemetry", telemetryText);
    } catch (const std::exception& error) {
        logWarning("pushMessage 遥测喂数异常: %s", error.what());
    }
}

/// Stops the route, clears the mission so that recovery does not bring it back, and switches the
/// payload's devices off.
void RouteMonitor::endMission() const {
    try {
        {
            const LockedClient service(impl);
            service.callForString("stopControlRoute", emptyText);
            configureMission(service, "");
        }
        logInformation("apMode 从 2-26 变化到了 1，已停止控制航线与遥测处理");
        sendToHost(megaphoneCommand());
        sendToHost(searchlightCommand());
        logInformation("Megaphone and SearchLight closed");
    } catch (const std::exception& error) {
        logWarning("stopControlRoute 调用失败: %s", error.what());
    }
}

std::string RouteMonitor::routeFilePath(const std::string& guid) const {
    return std::string(routeFolder) + guid + ".json";
}

bool RouteMonitor::hasRouteFile(const std::string& guid) const {
    // The GUID comes from outside. A '/' would leave the folder, and a NUL cut off the extension.
    const bool isPlainName = guid.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
    return isPlainName && Poco::File(routeFilePath(guid)).exists();
}

} // namespace kor
