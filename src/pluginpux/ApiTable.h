#pragma once

#include <array>
#include <chrono>
#include <string_view>

namespace kor {

enum class Roads { httpOnly, httpAndMqtt };

/// A function of the micro-service that clients may call.
struct Api {
    std::string_view name;
    std::chrono::milliseconds waitPerTry;
    Roads roads = Roads::httpAndMqtt;
};

/// Every API, in the order in which the routes are registered. Both bridges serve what is here.
inline constexpr auto apiTable = [] {
    using namespace std::chrono_literals;
    return std::to_array<Api>({
        {"addPlan", 60s},
        {"setSensorParam", 2s},
        {"addSensor", 2s},
        {"calculateFov", 2s, Roads::httpOnly},
        {"calculateGsd", 2s},
        {"calculateHeightOverlay", 2s},
        {"calculateRelativeHeight", 2s},
        {"calculateWarpSpacing", 2s},
        {"calculateWeftSpacing", 2s},
        {"calculateSarWeftSpacing", 2s},
        {"calculateWidthOverlay", 2s},
        {"flyAngleWithMaxAscDes", 2s},
        {"flyHeightWithMinHeight", 2s},
        {"getHeightCheckParam", 5s},
        {"banFlyArea", 5s},
        {"checkElectronicFence", 5s, Roads::httpOnly},
        {"orbitPointFlightHeight", 2s},
        {"getMeanElevation", 5s},
        {"getAltitude", 5s},
        {"createTarget", 5s},
        {"getTargetParam", 2s},
        {"setTargetParam", 2s},
        {"addVehicle", 2s},
        {"setVehicleParam", 2s},
        {"addPlayer", 2s},
        {"setPlayerParam", 2s},
        {"addOrUpdate", 5s},
        {"exportJson", 5s},
        {"getMissionPlanParam", 2s},
        {"planInsertWPT", 2s},
        {"clearWPTS", 2s},
        {"delWPTbyGuid", 2s},
        {"delWPTbyIndex", 2s},
        {"updateWPTParam", 2s},
        {"setDownloadParam", 2s},
        {"downloadTiles", 10s},
        {"getDownloadParam", 2s},
        {"clearTiles", 2s},
        {"stopDownloadTiles", 5s},
        {"refreshTiles", 2s},
        {"getConfig", 2s},
        {"setConfig", 2s},
        {"setControlRoute", 2s},
        {"stopControlRoute", 2s},
        {"feedTelemetry", 2s},
        {"getPayloadMessage", 2s},
    });
}();

} // namespace kor
