/*
 * Pushes JSON texts into a kor::RouteMonitor and compares the calls that reach the service, the
 * log and what the host receives, all as plain lines. A well-formed message first passes a
 * recovery check that may restart the configured mission's route, and is then handled as an upload
 * or as telemetry. The fixture supplies route files, a recording host and a service whose state a
 * test sets beforehand. A table covers single messages; the tests after it cover apMode
 * transitions, stopping, re-entry, concurrent messages and a whole flight with the relay thread.
 */
#include "pluginpux/RouteMonitor.h"

#include "pluginpux/Connected.h"
#include "pluginpux/PayloadRelay.h"
#include "pluginpux/PluginPux.h"
#include "support/TempFolder.h"

#include <Poco/String.h>

#include <future>

namespace test {
namespace {

using namespace std::string_literals;

// Calls. "()" is the empty text, and DIR/ stands for the route folder.
const std::string asked = "isControlRouteRunning()";
// The bare name is a call with no argument at all. An upload asks this way when it finds no route
// file, while the recovery check and telemetry pass an empty text, so the spelling tells which
// step made the call.
const std::string askedBare = "isControlRouteRunning";
const std::string readConfig = "getConfig()";
const std::string setRoute = R"(setControlRoute({"path":"DIR/m1.json"}))";
const std::string startRoute = "startControlRoute";
const std::string stopBare = "stopControlRoute";
const std::string setMission = R"(setConfig({"mission.guid":"m1"}))";
// Ending a flight must clear the mission too: with m1 still configured, the next message would
// find no running route and recover m1.
const std::string clearMission = R"(setConfig({"mission.guid":""}))";

const std::string otherKind = R"({"api":"other"})";

std::string uploaded(const std::string& text) {
    return "I uploadGuid message: " + text;
}

std::string noFile(const std::string& guid) {
    return "W 路线文件不存在，不开启监控: DIR/" + guid + ".json";
}

std::string standardData(const std::string& json) {
    return pushed("pushTelemetry", R"({"standardData":)" + json + '}');
}

/// The missions m1 and m2 have route files. So has a mission outside the route folder.
struct RouteMonitor : Connected {
    RouteMonitor() {
        // The folder must exist before files go into it. The file raw is what "DIR/raw\0.json"
        // names once a C string ends at the NUL, and outside.json is what "../outside" reaches.
        // Both exist so that a refusal cannot be put down to a missing file.
        Poco::File(folder).createDirectories();
        for (const char* file : {"route/m1.json", "route/m2.json", "route/raw", "outside.json"}) {
            root.write(file);
        }
        host->setMessageCallback([this](std::string text) {
            sent.add(std::move(text));
            afterSend();
        });
    }

    void setService(bool routeRunning, const std::string& missionGuid = "") {
        service.change([&](standin::PuxService& state) {
            state.routeRunning = routeRunning;
            state.missionGuid = missionGuid;
        });
    }

    /// The last apMode is process-wide, so a test that depends on it sets it.
    void flyWith(int apMode) {
        setService(true, "m1");
        // Telemetry without an apMode goes first, so a mode left by an earlier test does not
        // directly precede the requested one.
        monitor.handleMessage(standardData("{}"));
        monitor.handleMessage(telemetry(apMode));
        service.calls.take();
    }

    Lines withFolderNamed(Lines lines) const {
        for (std::string& line : lines) {
            Poco::replaceInPlace(line, folder, "DIR/"s);
        }
        return lines;
    }

    Lines takeCalls() { return withFolderNamed(service.calls.take()); }

    // Members are initialised in this order and must stay in it: folder is built from root, and
    // monitor from folder and send.
    TempFolder root;
    std::string folder = root.path() + "route/";
    Recorder<> sent;
    std::function<void()> afterSend = [] {};
    std::shared_ptr<kor::PluginPUX> host = kor::PluginPUX::createInstance();
    kor::SendToHost send = [this](auto message) { host->sendMessageToMicroService(message); };
    kor::RouteMonitor monitor{*impl, folder, send};
};

struct Row {
    const char* name;
    bool routeRunning;
    std::string configuredMission;
    std::string refusedApi;
    std::string text;
    Lines calls;
    Lines log;
};

struct PushedMessage : RouteMonitor, testing::WithParamInterface<Row> {};

// Whole lists are compared, so a surplus call fails a row like a missing one. In
// RecoveryFailsAndHandlingGoesOn, the telemetry first causes asked, readConfig, setRoute and the
// refused startRoute. Handling then goes on with a second asked, and as no route runs, nothing is
// fed.
TEST_P(PushedMessage, CallsAndLogs) {
    const Row& row = GetParam();
    setService(row.routeRunning, row.configuredMission);
    service.refuse(row.refusedApi);
    monitor.handleMessage(row.text);

    EXPECT_EQ(takeCalls(), row.calls);
    EXPECT_EQ(withFolderNamed(log.take()), row.log);
    EXPECT_EQ(sent.all(), Lines{});
}

const std::string m1 = upload(R"("m1")");
const std::string unknown = upload(R"("m9")");
// substr(1) drops the opening brace of the telemetry text, so the interface member can be spliced
// in front of it.
const std::string bothKinds =
    R"({"interface":"uploadGuid",)" + pushed("pushTelemetry", R"({"guid":"m1"})").substr(1);
const std::string notAnObject = "I pushMessage 根结点不是 JSON Object";
const std::string recovered = "I 重启后成功开启监控，路线: DIR/m1.json";
const std::string monitoring = "I 已开启监控，路线: DIR/m1.json";
const std::string noGuid = "W uploadGuid 消息中未包含有效 guid";
// The same text reports a refused setControlRoute, startControlRoute or setConfig. A failed upload
// then stops the route, but a failed recovery does not.
const std::string startFailed = "W setControlRoute 失败: refused";
const std::string stopFailed = "W stopControlRoute 失败: refused";
const std::string abandoned = "W pushMessage 解析遥测异常: ";

// clang-format off
const std::vector<Row> rows = {
    // name, route running, configured mission, refused API, pushed text, calls, log
    {"Empty", false, "m1", "", "", {}, {}},
    {"Null", false, "m1", "", "null", {}, {"I pushMessage 空 JSON"}},
    {"Array", false, "m1", "", "[1,2]", {}, {notAnObject}},
    {"Number", false, "m1", "", "7", {}, {notAnObject}},
    {"Broken", false, "m1", "", "{", {},
     {"W pushMessage JSON 解析失败: JSON Exception: unexpected end of text"}},
    {"BadEnvelope", false, "m1", "", R"({"msg_id":null})", {}, {abandoned + "Invalid access"}},

    {"NothingToRecover", true, "m1", "", otherKind, {asked}, {}},
    {"Recovery", false, "m1", "", otherKind, {asked, readConfig, setRoute, startRoute}, {recovered}},
    {"RecoveryWithoutFile", false, "m9", "", otherKind, {asked, readConfig}, {}},
    {"RecoveryOutsideTheFolder", false, "../outside", "", otherKind, {asked, readConfig}, {}},
    {"RecoveryWithNul", false, "raw\0"s, "", otherKind, {asked, readConfig}, {}},
    {"RecoveryCannotAsk", false, "m1", "isControlRouteRunning", m1, {asked}, {abandoned + "refused"}},
    {"RecoveryCannotReadConfig", false, "m1", "getConfig", m1, {asked, readConfig},
     {abandoned + "refused"}},
    {"RecoveryFailsAndHandlingGoesOn", false, "m1", "startControlRoute", telemetry(5),
     {asked, readConfig, setRoute, startRoute, asked}, {startFailed}},

    {"Upload", false, "", "", m1, {asked, readConfig, setRoute, startRoute, setMission},
     {uploaded(m1), monitoring}},
    {"UploadWinsOverTelemetry", true, "", "", bothKinds, {asked, setRoute, startRoute, setMission},
     {uploaded(bothKinds), monitoring}},
    {"UploadWithoutData", true, "", "", R"({"api":"uploadGuid"})", {asked}, {}},
    {"UploadWithoutGuid", true, "", "", pushed("uploadGuid", "{}"), {asked},
     {uploaded(pushed("uploadGuid", "{}"))}},
    {"UploadOfEmptyGuid", true, "", "", upload(R"("")"), {asked, stopBare},
     {uploaded(upload(R"("")")), noGuid}},
    {"UploadOfNullGuidCannotStop", true, "", "stopControlRoute", upload("null"), {asked, stopBare},
     {uploaded(upload("null")), noGuid, stopFailed}},
    {"UploadWithoutFile", false, "", "", unknown, {asked, readConfig, askedBare},
     {uploaded(unknown), noFile("m9")}},
    {"UploadWithoutFileCannotStop", true, "", "stopControlRoute", unknown,
     {asked, askedBare, stopBare}, {uploaded(unknown), noFile("m9"), stopFailed}},
    {"UploadOutsideTheFolder", true, "", "", upload(R"("../outside")"), {asked, askedBare, stopBare},
     {uploaded(upload(R"("../outside")")), noFile("../outside")}},
    {"UploadWithNul", true, "", "", upload(R"("raw\u0000")"), {asked, askedBare, stopBare},
     {uploaded(upload(R"("raw\u0000")")), noFile("raw\0"s)}},
    {"UploadCannotSetRoute", true, "", "setControlRoute", m1, {asked, setRoute, stopBare},
     {uploaded(m1), startFailed}},
    {"UploadCannotSetMission", true, "", "setConfig", m1,
     {asked, setRoute, startRoute, setMission, stopBare}, {uploaded(m1), startFailed}},

    {"Telemetry", true, "", "", standardData(R"({"z": [1.5], "apMode": 5})"),
     {asked, asked, R"(feedTelemetry({"apMode":5,"z":[1.5]}))"}, {}},
    {"TelemetryWithoutRoute", false, "", "", telemetry(5), {asked, readConfig, asked}, {}},
    {"TelemetryWithoutStandardData", true, "", "", standardData("[]"), {asked, asked}, {}},
    {"TelemetryCannotBeFed", true, "", "feedTelemetry", standardData("{}"),
     {asked, asked, "feedTelemetry({})"}, {"W pushMessage 遥测喂数异常: refused"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(, PushedMessage, testing::ValuesIn(rows),
                         [](const auto& row) { return row.param.name; });

TEST_F(RouteMonitor, RecoversOnlyFromAConfigurationThatNamesAMission) {
    // With this file even an empty guid names an existing route, so the earlier cases cannot fail
    // merely for want of a file.
    root.write("route/.json");
    const std::vector<std::pair<std::string, Lines>> cases = {
        {R"({"data":[]})", {}},
        {R"({"data":{"mission":{}}})", {}},
        {R"({"data":{"mission":{"guid":null}}})", {abandoned + "Invalid access"}},
        {"", {abandoned + "JSON Exception"}},
        {R"({"data":{"mission":{"guid":""}}})", {"I 重启后成功开启监控，路线: DIR/.json"}},
    };
    for (const auto& [config, lines] : cases) {
        service.answerWith("getConfig", config);
        monitor.handleMessage(otherKind);
        EXPECT_EQ(withFolderNamed(log.take()), lines) << config;
    }
    // The case that starts a route has to stay last, since a running route ends the recovery check
    // before it reads the configuration.
    EXPECT_EQ(service.count(startRoute), 1);
}

// A stop needs a mode from 2 to 26 directly followed by 0 or 1. So 5, 1, 1 gives "fsf": 5 is fed,
// the drop to 1 stops, and the next 1 follows a 1. 27 is out of range, and a null or unreadable
// mode between 5 and 1 breaks the link. The text "5" and the fraction 1.0 count as 5 and 1.
TEST_F(RouteMonitor, EndsTheMissionOnlyWhenApModeDropsFromFlight) {
    // "s" for a message that stops the route, "f" for one that is fed.
    const std::vector<std::pair<Lines, std::string>> cases = {
        {{"5", "1", "1"}, "fsf"},        {{"26", "0"}, "fs"},       {{"2", "1"}, "fs"},
        {{"27", "1", "0"}, "fff"},       {{"2", "2", "-1"}, "fff"}, {{"5", "null", "1"}, "fff"},
        {{"5", R"("abc")", "1"}, "fff"}, {{R"("5")", "1.0"}, "fs"},
    };
    for (const auto& [modes, expected] : cases) {
        flyWith(-1);
        std::string seen;
        for (const std::string& mode : modes) {
            setService(true);
            monitor.handleMessage(standardData(R"({"apMode":)" + mode + '}'));
            // The first two calls ask whether a route runs. The third is stopControlRoute or
            // feedTelemetry, and its first letter is the one expected.
            seen += takeCalls().at(2).front();
        }
        EXPECT_EQ(seen, expected) << testing::PrintToString(modes);
    }
}

TEST_F(RouteMonitor, RemembersApModeAcrossMonitorsAndWhileNoRouteRuns) {
    flyWith(5);
    setService(false);
    // With no route running, this 1 does not replace the remembered 5, so the next monitor still
    // sees a drop.
    monitor.handleMessage(telemetry(1));
    takeCalls();

    setService(true);
    kor::RouteMonitor(*impl, folder, send).handleMessage(telemetry(1));
    EXPECT_EQ(takeCalls(), (Lines{asked, asked, "stopControlRoute()", clearMission}));
    EXPECT_EQ(sent.all(), (Lines{megaphoneText, searchlightText}));
    EXPECT_EQ(log.take(),
              (Lines{"I apMode 从 2-26 变化到了 1，已停止控制航线与遥测处理",
                     "I 消息已发送: "s + megaphoneText, "I 消息已发送: "s + searchlightText,
                     "I Megaphone and SearchLight closed"}));
}

TEST_F(RouteMonitor, UsesUpTheTransitionWhenTheStopFails) {
    flyWith(5);
    service.refuse("stopControlRoute");
    monitor.handleMessage(telemetry(1));
    // The refused stop has already left 1 as the last mode, so this message is no drop and is fed
    // like ordinary telemetry.
    monitor.handleMessage(telemetry(1));
    EXPECT_EQ(takeCalls(), (Lines{asked, asked, "stopControlRoute()", asked, asked,
                                  R"(feedTelemetry({"apMode":1}))"}));
    EXPECT_EQ(log.take(), Lines{"W stopControlRoute 调用失败: refused"});
    EXPECT_EQ(sent.all(), Lines{});
}

TEST_F(RouteMonitor, FinishesTheHoldUnderWayWhenStopBeginsAndCallsNoMore) {
    flyWith(5);
    beginStopDuring("stopControlRoute");
    monitor.handleMessage(telemetry(1));
    EXPECT_EQ(takeCalls(), (Lines{asked, asked, "stopControlRoute()", clearMission}));
    EXPECT_EQ(sent.all(), (Lines{megaphoneText, searchlightText}));

    impl->stopping = false;
    beginStopDuring("setControlRoute");
    monitor.handleMessage(m1);
    EXPECT_EQ(takeCalls(), (Lines{asked, setRoute, startRoute, setMission}));

    impl->stopping = false;
    // With m1 configured and no route running, the stop now begins inside the recovery's own
    // setControlRoute call.
    setService(false, "m1");
    monitor.handleMessage(m1); // The recovery finishes, and the upload does not begin.
    EXPECT_EQ(takeCalls(), (Lines{asked, readConfig, setRoute, startRoute}));
}

TEST_F(RouteMonitor, LetsTheHostPushBackFromItsCallback) {
    flyWith(5);
    // The callback runs while handleMessage is still sending, so a non-recursive lock held across
    // the send would hang here. The two device commands push otherKind once each, which gives the
    // two trailing pairs of asked and readConfig.
    afterSend = [&] { monitor.handleMessage(otherKind); };
    monitor.handleMessage(telemetry(1));
    EXPECT_EQ(takeCalls(), (Lines{asked, asked, "stopControlRoute()", clearMission, asked,
                                  readConfig, asked, readConfig}));
}

TEST_F(RouteMonitor, NeverRecoversTheOldMissionOverAConcurrentUpload) {
    for (int round = 0; round < 200; ++round) {
        // If the upload comes first, it recovers m1 itself, moves on to m2, and the other message
        // finds a running route. If it comes second, it replaces the recovered m1. Either way m2
        // must be the route at the end.
        setService(false, "m1");
        auto recovery = std::async(std::launch::async, [&] { monitor.handleMessage(otherKind); });
        monitor.handleMessage(upload(R"("m2")"));
        recovery.get();

        // Whichever came first has recovered m1, and nothing came between its calls.
        Lines calls = takeCalls();
        calls.resize(4);
        ASSERT_EQ(calls, (Lines{asked, readConfig, setRoute, startRoute}));
        service.change([&](auto& state) { EXPECT_EQ(state.routePath, folder + "m2.json"); });
    }
}

TEST_F(RouteMonitor, SeesAWholeFlightThrough) {
    const auto echoOf = [](int apMode) {
        return R"({"api":"standInEcho","data":{"apMode":)" + std::to_string(apMode) +
               R"(},"guid":"","interface":"","msg_id":0,"seq":0,"to":null})";
    };
    // The flag is set before the thread starts and cleared before the join, or the loop would not
    // end. The checks in between are EXPECTs, because an ASSERT would return past the join, and
    // destroying a joinable std::thread terminates the process.
    impl->running = true;
    std::thread relay([&] { kor::payloadMessageLoop(*impl, send); });

    monitor.handleMessage(m1);
    for (const int apMode : {2, 3, 4}) {
        monitor.handleMessage(telemetry(apMode));
    }
    EXPECT_TRUE(eventually([&] { return sent.size() == 3; }));

    service.stop();
    service.start();
    // The test itself calls nothing here, so a new call can come from the relay alone and proves
    // that the connection is back.
    service.calls.take();
    EXPECT_TRUE(eventually([&] { return service.calls.size() > 0; }));
    monitor.handleMessage(telemetry(5));
    EXPECT_TRUE(log.contains("重启后成功开启监控"));
    // The echo arrives through the relay thread and the device commands through this one, so
    // waiting here fixes their order.
    EXPECT_TRUE(eventually([&] { return sent.size() == 4; }));

    monitor.handleMessage(telemetry(1));
    monitor.handleMessage(telemetry(1));
    impl->running = false;
    relay.join();

    EXPECT_EQ(sent.all(),
              (Lines{echoOf(2), echoOf(3), echoOf(4), echoOf(5), megaphoneText, searchlightText}));
    service.change([](const standin::PuxService& state) {
        EXPECT_FALSE(state.routeRunning);
        EXPECT_EQ(state.missionGuid, "");
    });
}

} // namespace
} // namespace test
