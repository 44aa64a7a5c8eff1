// bench-probe: the two measurements that wrk cannot make. Each takes three seconds, on loopback.
//
//     bench-probe service PORT      prints the calls a second that the service answers 32 callers
//     bench-probe mqtt PORT TOPIC   prints the median time from command to response, in
//     microseconds

#include "host/BrokerClient.h"
#include "rpc/Client.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto duration = 3s;

/// One thread keeps 32 calls in flight, which is the load of 32 HTTP connections.
long serviceCallsPerSecond(std::uint16_t port) {
    rpc::Client client;
    if (!client.connect("127.0.0.1", port, false, 3)) {
        throw std::runtime_error("the service does not listen");
    }
    std::deque<rpc::PendingCall> inFlight;
    long answered = 0;
    for (const auto end = Clock::now() + duration; Clock::now() < end; ++answered) {
        while (inFlight.size() < 32) {
            inFlight.push_back(client.callAsync("calculateGsd", R"({"height":120})"));
        }
        if (inFlight.front().waitFor(5s) != std::future_status::ready) {
            throw std::runtime_error("the service does not answer");
        }
        rpc::resultAsString(inFlight.front().get());
        inFlight.pop_front();
    }
    return answered / duration.count();
}

long mqttRoundTripMicroseconds(std::uint16_t port, const std::string& topic) {
    std::mutex mutex;
    std::condition_variable responded;
    int lastAnswered = 0;

    standin::BrokerClient client("127.0.0.1", port);
    const auto onMessage = [&](const Poco::JSON::Object& message, const std::string&) {
        if (message.getValue<std::string>("api") == "response") {
            const std::lock_guard lock(mutex);
            lastAnswered = message.getValue<int>("msg_id");
            responded.notify_one();
        }
    };
    client.Subscribe(onMessage, topic, 0);

    std::vector<Clock::duration> times;
    const auto end = Clock::now() + duration;
    for (int id = 1; Clock::now() < end; ++id) {
        const std::string command =
            R"({"api":"request","interface":"calculateGsd","data":{"height":120},"msg_id":)" +
            std::to_string(id) + '}';
        const auto begin = Clock::now();
        client.PublishMessage(command, topic, 0, 0, 0);
        std::unique_lock lock(mutex);
        if (responded.wait_for(lock, 200ms, [&] { return lastAnswered == id; })) {
            times.push_back(Clock::now() - begin);
        } else if (!times.empty()) { // The first commands may come before the subscriptions.
            throw std::runtime_error("a command got no response in time");
        }
    }
    if (times.empty()) {
        throw std::runtime_error("no command got a response");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2] / 1us;
}

} // namespace

int main(int argc, char** argv) try {
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto port = static_cast<std::uint16_t>(std::stoi(arguments.at(2)));
    std::cout << (arguments[1] == "mqtt" ? mqttRoundTripMicroseconds(port, arguments.at(3))
                                         : serviceCallsPerSecond(port))
              << '\n';
    return 0;
} catch (const std::exception& error) {
    std::cerr << "bench-probe: " << error.what() << '\n';
    return 1;
}
