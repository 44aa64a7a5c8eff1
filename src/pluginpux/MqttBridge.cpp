#include "pluginpux/MqttBridge.h"

#include "pluginpux/ApiCall.h"
#include "pluginpux/BestEffort.h"
#include "pluginpux/HostMessage.h"
#include "pluginpux/Identity.h"
#include "pluginpux/Json.h"
#include "pluginpux/Log.h"
#include "pluginpux/PluginPuxImpl.h"

#include <Poco/Format.h>

#include <algorithm>
#include <array>

namespace kor {
namespace {

/// The two clients that may send commands.
constexpr std::array peerGuids = {"FBE242B9-B226-4401-A340-36ABD4D753AD",
                                  "C5E96E6B-8087-4F06-944F-025A84F27DE4"};

constexpr auto mqttApiTable = [] {
    constexpr auto isServed = [](const Api& api) { return api.roads == Roads::httpAndMqtt; };
    std::array<Api, std::count_if(apiTable.begin(), apiTable.end(), isServed)> served{};
    std::copy_if(apiTable.begin(), apiTable.end(), served.begin(), isServed);
    return served;
}();

std::string commandTopic(const std::string& peerGuid) {
    return Poco::format("/vivova/pux/%s/%s/cmd", peerGuid, guidWithoutBraces());
}

std::string handleMqttApi(PluginPUXImpl& impl, const Api& api, const std::string& requestText) {
    try {
        return callApi(impl, api, requestText);
    } catch (...) {
        bestEffort([&] { logInformation("mqtt api get error from rpc api %s", api.name); });
        return handlerFailureReply;
    }
}

/// Replaces the record's data with the reply to it. Throws if that is not a JSON object.
void dispatchMqttApi(PluginPUXImpl& impl, HostMessage& record) {
    const auto* api = std::find_if(mqttApiTable.begin(), mqttApiTable.end(),
                                   [&](const Api& row) { return row.name == record.interface; });
    const std::string replyText =
        api == mqttApiTable.end()
            ? makeErrorReply(-1, Poco::format("%s is not an existential API.", record.interface))
            : handleMqttApi(impl, *api, stringifyVar(*record.data));
    record.data = parseJsonObject(replyText);
}

void onMqttCommand(PluginPUXImpl& impl, const std::weak_ptr<MqttClient>& subscriber,
                   const Poco::JSON::Object& message, const std::string& topic) {
    HostMessage record = messageFromJson(message);
    record.data->set("plan-id", record.msgId); // Throws if there is no data.
    if (record.api != "request") {
        return; // Our own responses come back on this topic, too.
    }

    dispatchMqttApi(impl, record);
    record.api = "response";
    if (const auto client = subscriber.lock()) {
        client->PublishMessage(messageToJson(record), topic, 0, 0, 1);
    }
}

/// From inside a handler: what the exception in flight says of itself.
std::string describeException() {
    try {
        throw;
    } catch (const Poco::Exception& error) {
        return error.displayText();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

void subscribeCommands(const std::shared_ptr<MqttClient>& client,
                       const std::weak_ptr<PluginPUXImpl>& plugin) {
    const auto callback = [plugin, subscriber = std::weak_ptr(client)](
                              const Poco::JSON::Object& message, const std::string& topic) {
        try {
            if (const auto impl = plugin.lock(); impl && !impl->pluginGone) {
                onMqttCommand(*impl, subscriber, message, topic);
            }
        } catch (...) {
            bestEffort(
                [&] { logError("mqtt command on %s failed: %s", topic, describeException()); });
        }
    };
    for (const char* peerGuid : peerGuids) {
        client->Subscribe(callback, commandTopic(peerGuid), 0);
    }
}

void unsubscribeCommands(MqttClient& client) {
    for (const char* peerGuid : peerGuids) {
        client.Unsubscribe(commandTopic(peerGuid));
    }
}

} // namespace kor
