#include "host/BrokerClient.h"

#include "host/ConsoleLog.h"

#include <Poco/JSON/Parser.h>
#include <Poco/Net/DNS.h>
#include <mosquitto.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

constexpr int keepAliveSeconds = 30;
constexpr int pollMs = 20;
constexpr std::chrono::milliseconds reconnectPause{200};

mosquitto* newClient(void* owner) {
    mosquitto_lib_init();
    const bool cleanStart = true;
    mosquitto* client = mosquitto_new(nullptr, cleanStart, owner);
    if (client == nullptr) {
        throw std::runtime_error("cannot create an MQTT client");
    }
    mosquitto_int_option(client, MOSQ_OPT_TCP_NODELAY, 1);
    return client;
}

void deleteClient(mosquitto* client) {
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
}

void deliver(const kor::MqttClient::Callback& callback, const std::string& topic,
             const std::string& payload) {
    Poco::JSON::Object::Ptr object;
    try {
        object = Poco::JSON::Parser().parse(payload).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        hostLog().warning("kor-host: dropped a message on " + topic + ": not a JSON object");
        return;
    }
    callback(*object, topic);
}

} // namespace

BrokerClient::BrokerClient(std::string brokerHost, std::uint16_t brokerPort)
    : host(std::move(brokerHost)), port(brokerPort), client(newClient(this), deleteClient) {
    mosquitto_connect_callback_set(client.get(), [](mosquitto* handle, void* self, int refusal) {
        if (refusal != 0) {
            hostLog().error(std::string("kor-host: ") + mosquitto_connack_string(refusal));
            return;
        }
        hostLog().information("kor-host: connected to the broker");
        auto& owner = *static_cast<BrokerClient*>(self);
        owner.connected = true;
        for (const auto& [topic, callback] : owner.subscriptions) {
            mosquitto_subscribe(handle, nullptr, topic.c_str(), 0);
        }
    });
    mosquitto_message_callback_set(
        client.get(), [](mosquitto*, void* self, const mosquitto_message* message) {
            const auto* payload = static_cast<const char*>(message->payload);
            auto& owner = *static_cast<BrokerClient*>(self);
            owner.inbox.push_back({message->topic, {payload, payload + message->payloadlen}});
            owner.inboxFilled.notify_one();
        });

    networkThread = std::jthread([this](const std::stop_token& stop) { runNetwork(stop); });
    callbackThread = std::jthread([this](const std::stop_token& stop) { runCallbacks(stop); });
}

BrokerClient::~BrokerClient() {
    stop();
}

void BrokerClient::stop() {
    callbackThread = {};
    networkThread = {};
}

void BrokerClient::Subscribe(Callback callback, std::string topic, int) {
    const std::lock_guard lock(mutex);
    if (connected) {
        mosquitto_subscribe(client.get(), nullptr, topic.c_str(), 0);
    }
    subscriptions.insert_or_assign(std::move(topic), std::move(callback));
}

void BrokerClient::Unsubscribe(std::string topic) {
    const std::lock_guard lock(mutex);
    mosquitto_unsubscribe(client.get(), nullptr, topic.c_str());
    subscriptions.erase(topic);
}

bool BrokerClient::PublishMessage(std::string message, std::string topic, int, int, int) {
    const std::lock_guard lock(mutex);
    const bool retain = false;
    return mosquitto_publish(client.get(), nullptr, topic.c_str(), static_cast<int>(message.size()),
                             message.data(), 0, retain) == MOSQ_ERR_SUCCESS;
}

void BrokerClient::runNetwork(const std::stop_token& stop) {
    bool warned = false;
    for (std::size_t attempt = 0; !stop.stop_requested(); ++attempt) {
        for (bool open = beginConnect(attempt); open; open = exchangePackets()) {
            if (stop.stop_requested()) {
                disconnect();
                return;
            }
        }
        std::unique_lock lock(mutex);
        const bool wasConnected = std::exchange(connected, false);
        lock.unlock();
        if (!std::exchange(warned, true) || wasConnected) {
            hostLog().warning("kor-host: no connection to the broker, trying on");
        }
        std::this_thread::sleep_for(reconnectPause);
    }
}

/// Takes the broker's addresses in turns. The library would try the first one alone.
bool BrokerClient::beginConnect(std::size_t attempt) {
    std::string address;
    try {
        const auto addresses = Poco::Net::DNS::hostByName(host, 0).addresses();
        address = addresses.at(attempt % std::max<std::size_t>(addresses.size(), 1)).toString();
    } catch (const std::exception&) {
        return false;
    }
    const std::lock_guard lock(mutex);
    return mosquitto_connect_async(client.get(), address.c_str(), port, keepAliveSeconds) ==
           MOSQ_ERR_SUCCESS;
}

void BrokerClient::disconnect() {
    const std::lock_guard lock(mutex);
    mosquitto_disconnect(client.get());
    // A large last response may need more than one write. Two seconds at the most.
    for (int round = 0; round < 100 && mosquitto_want_write(client.get()) &&
                        mosquitto_loop(client.get(), pollMs, 1) == MOSQ_ERR_SUCCESS;) {
        ++round;
    }
}

/// Waits a moment for the socket, without the lock, and serves it. False if the connection is lost.
bool BrokerClient::exchangePackets() {
    std::unique_lock lock(mutex);
    pollfd socket{mosquitto_socket(client.get()), POLLIN, 0};
    if (mosquitto_want_write(client.get())) {
        socket.events |= POLLOUT;
    }
    lock.unlock();
    poll(&socket, 1, pollMs);
    lock.lock();
    return mosquitto_loop_read(client.get(), 1) == MOSQ_ERR_SUCCESS &&
           mosquitto_loop_write(client.get(), 1) == MOSQ_ERR_SUCCESS &&
           mosquitto_loop_misc(client.get()) == MOSQ_ERR_SUCCESS;
}

void BrokerClient::runCallbacks(const std::stop_token& stop) {
    std::unique_lock lock(mutex);
    while (inboxFilled.wait(lock, stop, [this] { return !inbox.empty(); }) &&
           !stop.stop_requested()) {
        const Message message = std::move(inbox.front());
        inbox.pop_front();
        if (const auto found = subscriptions.find(message.topic); found != subscriptions.end()) {
            const Callback callback = found->second;
            lock.unlock();
            deliver(callback, message.topic, message.payload);
            lock.lock();
        }
    }
}

} // namespace standin
