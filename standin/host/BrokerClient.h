#pragma once

#include "kor/MqttClient.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct mosquitto;

namespace standin {

/// libmosquitto behind the host's MQTT client. It keeps trying to reach the broker, and subscribes
/// anew whenever it does. Everything goes at QoS 0, and nothing is retained.
///
/// One thread does the networking. Another runs the callbacks, in order, since one may block for
/// minutes. Any thread may call the public functions.
class BrokerClient final : public kor::MqttClient {
public:
    BrokerClient(std::string brokerHost, std::uint16_t brokerPort);
    ~BrokerClient() override;

    void Subscribe(Callback callback, std::string topic, int) override;
    void Unsubscribe(std::string topic) override;
    bool PublishMessage(std::string message, std::string topic, int, int, int) override;

    /// Lets the running callback finish and publish, drops the queued messages, and disconnects.
    void stop();

private:
    struct Message {
        std::string topic;
        std::string payload;
    };

    void runNetwork(const std::stop_token& stop);
    bool beginConnect(std::size_t attempt);
    bool exchangePackets();
    void disconnect();
    void runCallbacks(const std::stop_token& stop);

    const std::string host;
    const std::uint16_t port;

    std::mutex mutex; ///< Guards the next four, and is held in the library's callbacks.
    std::unique_ptr<mosquitto, void (*)(mosquitto*)> client;
    bool connected = false;
    std::map<std::string, Callback> subscriptions;
    std::deque<Message> inbox;
    std::condition_variable_any inboxFilled;

    std::jthread networkThread;
    std::jthread callbackThread;
};

} // namespace standin
