#pragma once

#include "support/Process.h"
#include "support/TestService.h"
#include "support/Texts.h"
#include "support/Wait.h"

#include <Poco/Net/StreamSocket.h>
#include <gmock/gmock.h>

#include <optional>

namespace test {

/// The built module in kor-host, between a real broker and the stand-in service. A host that is
/// still running at the end of a test must stop cleanly, which includes what the sanitizers find.
struct System : testing::Test {
    void TearDown() override;

    Lines hostCommand() const;
    void startHost();
    void startBroker();

    /// Starts `listener` on both command topics. It prints the topic and the text of each message.
    void startListener();

    // Each waits: for a line in the host's log, for the host's subscriptions at the broker that
    // runs now, and for a message at the listener.
    bool logged(const std::string& text) const;
    bool subscribed() const;
    bool heard(const std::string& text) const;

    std::string url(const std::string& api) const;
    Poco::Net::StreamSocket connectHttp() const;

    /// Returns when the broker has the message.
    void publish(const std::string& topic, const std::string& text) const;

    TestService service;
    ReservedPort httpPort;
    ReservedPort brokerPort;
    TempFolder folder;
    std::optional<Process> broker;
    std::optional<Process> host;
    std::optional<Process> listener;
};

void send(Poco::Net::StreamSocket socket, const std::string& bytes);
std::string readToEnd(const Poco::Net::StreamSocket& socket);

/// The service's script for an answer that is the call's own argument.
void echo(RpcServer& server, const Request& call);

std::size_t occurrences(const std::string& text, const std::string& part);

} // namespace test
