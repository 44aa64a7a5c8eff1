/*
 * Gives the exact messages, names and topics that tests send or compare with, as literal text, so
 * that a changed key, order or space shows up as a mismatch. The functions build JSON by joining
 * strings and neither escape nor check anything, so an argument must already fit the place it goes
 * to. `pushed` makes the nested form that `upload` and `telemetry` fill, and `envelope` makes the
 * flat one that `payload` uses.
 */
#pragma once

#include <array>
#include <string>

// Texts that the module's peers rely on, spelled out apart from the code that makes them.

namespace test {

// The pieces join into one line without a space or a break. The keys are in alphabetical order at
// each level, as a Poco JSON object writes them unless told to keep the order of insertion, so a
// new key has to go in at its sorted place.
inline constexpr const char* megaphoneText =
    R"({"api":"sendMegaphoneControlCmd","data":{"message":{"data":{"cmd":4,"isRecycle":0,)"
    R"("para0":5,"para1":0,"para2":0,"payloadSN":"070902050101202504181000","url":"",)"
    R"("voiceData":""}}},"guid":"{9A6A04EC-D218-4815-8E88-6DC545D492C8}",)"
    R"("interface":"sendMegaphoneControlCmd","msg_id":7,"seq":0,)"
    R"("to":["{71003D6A-4AA2-4C11-A8EA-A4971EDECEB8}"]})";

// Has the same addressees as the text above, but its inner data lacks isRecycle, url and
// voiceData.
inline constexpr const char* searchlightText =
    R"({"api":"sendSearchLightControlCmd","data":{"message":{"data":{"cmd":2,)"
    R"("para0":0,"para1":0,"para2":0,"payloadSN":"070902050101202504181000"}}},)"
    R"("guid":"{9A6A04EC-D218-4815-8E88-6DC545D492C8}",)"
    R"("interface":"sendSearchLightControlCmd","msg_id":8,"seq":0,)"
    R"("to":["{71003D6A-4AA2-4C11-A8EA-A4971EDECEB8}"]})";

// The size follows from the list, so a name can be added without changing a count. The names are
// bare: FakeWebApi::handlerOf puts "/index/api/pux/" before the one it looks for.
inline constexpr std::array apiNames = {"addPlan",
                                        "setSensorParam",
                                        "addSensor",
                                        "calculateFov",
                                        "calculateGsd",
                                        "calculateHeightOverlay",
                                        "calculateRelativeHeight",
                                        "calculateWarpSpacing",
                                        "calculateWeftSpacing",
                                        "calculateSarWeftSpacing",
                                        "calculateWidthOverlay",
                                        "flyAngleWithMaxAscDes",
                                        "flyHeightWithMinHeight",
                                        "getHeightCheckParam",
                                        "banFlyArea",
                                        "checkElectronicFence",
                                        "orbitPointFlightHeight",
                                        "getMeanElevation",
                                        "getAltitude",
                                        "createTarget",
                                        "getTargetParam",
                                        "setTargetParam",
                                        "addVehicle",
                                        "setVehicleParam",
                                        "addPlayer",
                                        "setPlayerParam",
                                        "addOrUpdate",
                                        "exportJson",
                                        "getMissionPlanParam",
                                        "planInsertWPT",
                                        "clearWPTS",
                                        "delWPTbyGuid",
                                        "delWPTbyIndex",
                                        "updateWPTParam",
                                        "setDownloadParam",
                                        "downloadTiles",
                                        "getDownloadParam",
                                        "clearTiles",
                                        "stopDownloadTiles",
                                        "refreshTiles",
                                        "getConfig",
                                        "setConfig",
                                        "setControlRoute",
                                        "stopControlRoute",
                                        "feedTelemetry",
                                        "getPayloadMessage"};

// The topics differ only in the first GUID. The second is the "guid" of the two messages above,
// without its braces. Tests pick a topic by index, so the order matters. Strings of this length
// allocate memory, which is why the array is const and not constexpr.
inline const std::array<std::string, 2> commandTopics = {
    "/vivova/pux/FBE242B9-B226-4401-A340-36ABD4D753AD/9A6A04EC-D218-4815-8E88-6DC545D492C8/cmd",
    "/vivova/pux/C5E96E6B-8087-4F06-944F-025A84F27DE4/9A6A04EC-D218-4815-8E88-6DC545D492C8/cmd"};

// Unlike the other texts, this one has a space after each colon and comma, and its "success" is
// the string "false", not a boolean. A comparison of whole replies depends on both.
inline std::string errorReply(const std::string& message) {
    return R"({"code": 400, "msg": ")" + message + R"(", "data": null, "success": "false"})";
}

/// An MQTT request or response, in the form in which the module writes one.
inline std::string envelope(const std::string& kind, const std::string& api, int msgId,
                            const std::string& data) {
    // The kind goes under "api" and the name of the API under "interface". `data` is inserted as
    // raw JSON, so envelope("request", "addVehicle", 12, "{}") begins with
    // {"api":"request","data":{},"guid":"g" and has "msg_id":12.
    return R"({"api":")" + kind + R"(","data":)" + data + R"(,"guid":"g","interface":")" + api +
           R"(","msg_id":)" + std::to_string(msgId) + R"(,"seq":3,"to":["t"]})";
}

/// A message that the host pushes.
inline std::string pushed(const std::string& kind, const std::string& content) {
    // The three braces at the end close "message", the outer "data" and the whole object, so
    // `content` must be a complete JSON value.
    return R"({"api":")" + kind + R"(","data":{"message":{"data":)" + content + "}}}";
}

inline std::string upload(const std::string& guidJson) {
    // The GUID is passed as JSON, so a string needs its own quotes, and a test can also pass null
    // or a number.
    return pushed("uploadGuid", R"({"guid":)" + guidJson + '}');
}

inline std::string telemetry(int apMode) {
    // The two braces close "standardData" and the content, so telemetry(5) carries
    // {"standardData":{"apMode":5}}.
    return pushed("pushTelemetry", R"({"standardData":{"apMode":)" + std::to_string(apMode) + "}}");
}

/// A payload message, which the relay passes on unchanged.
inline std::string payload(int number) {
    // The number becomes the "msg_id", the only part in which two payloads differ.
    return envelope("payload", "", number, "{}");
}

} // namespace test
