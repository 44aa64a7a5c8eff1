#pragma once

#include "kor/Export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kor {

class MqttClient;
class WebApiBasic;

/// What the host sees of a plugin. The host relies on the order of the virtual functions and of
/// the fields.
///
/// Any thread may call it, but `setMessageCallback` must come before `start`.
class KOR_EXPORT PluginBase {
public:
    /// Takes the JSON texts that the plugin sends to the host, possibly on two threads at once.
    using MessageCallback = std::function<void(std::string)>;

    virtual ~PluginBase() = default;

    virtual void setMessageCallback(MessageCallback callback) {
        messageCallback = std::move(callback);
    }

    /// Hands the plugin the host's services, either of which may be null, and the address of its
    /// micro-service.
    virtual void start(std::shared_ptr<WebApiBasic> hostWebApi,
                       std::shared_ptr<MqttClient> hostMqttClient, std::string ip,
                       std::uint16_t servicePort) {
        {
            const std::lock_guard lock(baseMutex);
            address = std::move(ip);
            port = servicePort;
        }
        webApi = std::move(hostWebApi);
        mqttClient = std::move(hostMqttClient);
    }

    virtual void stop() = 0;

    /// Delivers a JSON text that is meant for this plugin.
    virtual void pushMessage(std::string text) = 0;

    virtual int getType() { return type; }

    virtual std::string getAppDir() { return appDir; }

    virtual std::string getIp() {
        const std::lock_guard lock(baseMutex);
        return address;
    }

    virtual std::uint16_t getPort() {
        const std::lock_guard lock(baseMutex);
        return port;
    }

    virtual void setIp(std::string ip) {
        const std::lock_guard lock(baseMutex);
        address = std::move(ip);
    }

    virtual void setPort(std::uint16_t servicePort) {
        const std::lock_guard lock(baseMutex);
        port = servicePort;
    }

protected:
    std::int32_t type = 0;
    std::string appDir;     ///< The running program's folder, with a trailing separator.
    std::string address;    ///< Guarded by `baseMutex`.
    std::uint16_t port = 0; ///< Guarded by `baseMutex`.
    std::string guid;
    std::mutex baseMutex;
    MessageCallback messageCallback;
    std::shared_ptr<WebApiBasic> webApi;    ///< Written by `start` alone.
    std::shared_ptr<MqttClient> mqttClient; ///< Written by `start` alone.
};

} // namespace kor
