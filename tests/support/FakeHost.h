/*
 * Lets a test play the host: what the plugin registers, subscribes to and publishes lands in
 * recorders, and the stored handlers and callbacks are then called directly, without a web server
 * or a broker. An API call runs from a request through the handler found by its route to a
 * response, whose state is checked before its body is returned. Members that the plugin is not
 * expected to use throw, so that such a use shows up as an exception.
 */
#pragma once

#include "kor/MqttClient.h"
#include "kor/WebApiBasic.h"
#include "support/Recorder.h"

#include <Poco/JSON/Parser.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

// The host's services, as recorders through which a test can also call the plugin.

namespace test {

[[noreturn]] inline void unexpectedCall() {
    throw std::logic_error("the plugin has no business calling this");
}

struct FakeRequest : Poco::Net::HTTPServerRequest {
    explicit FakeRequest(const std::string& method = "POST", const std::string& content = "")
        : body(content) {
        setMethod(method);
    }

    // Hands out the same stream at each call, so what has been read once is not there again.
    std::istream& stream() override { return body; }
    const Poco::Net::SocketAddress& clientAddress() const override { unexpectedCall(); }
    const Poco::Net::SocketAddress& serverAddress() const override { unexpectedCall(); }
    const Poco::Net::HTTPServerParams& serverParams() const override { unexpectedCall(); }
    Poco::Net::HTTPServerResponse& response() const override { unexpectedCall(); }
    bool secure() const override { unexpectedCall(); }

    std::istringstream body;
};

struct FakeResponse : Poco::Net::HTTPServerResponse {
    std::ostream& send() override {
        // A second send would append to the same body, which is why the count is kept for `call`
        // to check.
        ++sends;
        return body;
    }
    bool sent() const override { return sends > 0; }
    void sendContinue() override { unexpectedCall(); }
    void sendFile(const std::string&, const std::string&) override { unexpectedCall(); }
    void sendBuffer(const void*, std::size_t) override { unexpectedCall(); }
    void redirect(const std::string&, HTTPStatus) override { unexpectedCall(); }
    void requireAuthentication(const std::string&) override { unexpectedCall(); }

    std::ostringstream body;
    int sends = 0;
};

struct FakeWebApi : kor::WebApiBasic {
    void apiRegist(std::string route, Handler handler) override {
        // Takes a copy, so it must come before the next line moves the route away.
        routes.add(route);
        handlers.add({std::move(route), std::move(handler)});
    }

    Handler handlerOf(const std::string& api) const {
        // Walks over a copy of the list, with no lock held. If a route was registered twice, the
        // first handler wins.
        for (const auto& [route, handler] : handlers.all()) {
            if (route == "/index/api/pux/" + api) {
                return handler;
            }
        }
        throw std::out_of_range("no route for " + api);
    }

    /// The reply's body, if the handler did no more than send one.
    std::string call(const std::string& api, FakeRequest&& request = FakeRequest()) const {
        FakeResponse response;
        handlerOf(api)(request, response, {});
        // In Poco `empty` tells that no header was set, so a handler that sets even a content type
        // gets the fixed text back instead of its body.
        const bool isPlain = response.sends == 1 && response.empty() && response.getStatus() == 200;
        return isPlain ? response.body.str() : "the response was tampered with";
    }

    Recorder<> routes;
    Recorder<std::pair<std::string, Handler>> handlers;
};

struct FakeMqtt : kor::MqttClient {
    void Subscribe(Callback callback, std::string topic, int qos) override {
        subscriptions.add('+' + topic + ' ' + std::to_string(qos));
        callbacks.add(std::move(callback));
    }

    // The callback stays in `callbacks`, which is what lets `deliver` reach a subscription that
    // has ended.
    void Unsubscribe(std::string topic) override { subscriptions.add('-' + topic); }

    bool PublishMessage(std::string message, std::string topic, int a, int b, int c) override {
        published.add(topic + ' ' + message + ' ' + std::to_string(a) + std::to_string(b) +
                      std::to_string(c));
        // The caller is told false although the message has been recorded.
        return false;
    }

    /// Goes to the last subscription even if it has ended, as a message that was queued might.
    Poco::JSON::Object::Ptr deliver(const std::string& text,
                                    const std::string& topic = "topic") const {
        auto message = Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
        // Needs an earlier Subscribe, as an empty list has no last item. The copied list lives
        // until the call returns, so the callback may itself subscribe.
        callbacks.all().back()(*message, topic);
        return message;
    }

    Recorder<> subscriptions; ///< "+topic qos" and "-topic".
    Recorder<> published;     ///< "topic message" and the three integers.
    Recorder<Callback> callbacks;
};

} // namespace test
