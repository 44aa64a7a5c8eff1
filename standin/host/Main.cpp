// kor-host: the least that lets a plugin module run where there is no KOR host.

#include "StopSignals.h"
#include "host/BrokerClient.h"
#include "host/ConsoleLog.h"
#include "host/HttpServer.h"
#include "host/Plugins.h"

#include <CLI/CLI.hpp>

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

namespace standin {
namespace {

struct Options {
    std::string plugin;
    std::string serviceHost;
    std::uint16_t servicePort = 0;
    std::string httpHost = "127.0.0.1";
    std::uint16_t httpPort = 0;
    std::string brokerHost = "127.0.0.1";
    std::uint16_t brokerPort = 0; ///< 0 for no MQTT client.
    std::string logLevel = "information";
};

void describe(CLI::App& app, Options& options) {
    const CLI::Range tcpPort(1, 65535, "PORT");
    app.add_option("--plugin", options.plugin, "The module to load")->required()->type_name("FILE");
    app.add_option("--service-host", options.serviceHost, "The micro-service's numeric address")
        ->required();
    app.add_option("--service-port", options.servicePort, "The micro-service's port")->required();
    app.add_option("--http-port", options.httpPort, "The port to serve HTTP on")
        ->required()
        ->check(tcpPort);
    app.add_option("--http-host", options.httpHost, "The address to serve HTTP on")
        ->capture_default_str();
    app.add_option("--broker-host", options.brokerHost, "The MQTT broker's name or address")
        ->capture_default_str();
    app.add_option("--broker-port", options.brokerPort,
                   "The MQTT broker's port; without it the plugin gets no MQTT client")
        ->check(tcpPort);
    app.add_option("--log-level", options.logLevel, "The least severe level to log")
        ->capture_default_str()
        ->check(CLI::IsMember({"none", "fatal", "critical", "error", "warning", "notice",
                               "information", "debug", "trace"},
                              CLI::ignore_case));
    app.footer(
        "Each line on standard input is pushed to the plugin; the input's end stops nothing.\n"
        "Each message from the plugin is a line on standard output, where a line that is\n"
        "not JSON is a connection error. The log goes to standard error.\n"
        "SIGINT or SIGTERM stops the plugin, answers the running requests and exits with 0.");
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return std::string("kor-host: ") + error.what() + " (see --help)\n";
    });
}

/// A plugin module, loaded and registered while this lives.
class Module {
public:
    explicit Module(const std::string& file)
        : handle(dlopen(std::filesystem::absolute(file).c_str(), RTLD_NOW), dlclose) {
        if (!handle) {
            // NOLINTNEXTLINE(concurrency-mt-unsafe): there is one thread so far.
            throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
        }
        unload = entryPoint<decltype(PluginUnLoad)>("PluginUnLoad");
        entryPoint<decltype(PluginLoad)>("PluginLoad")();
    }

    ~Module() { unload(); }

    std::shared_ptr<kor::PluginBase> createPlugin() const {
        const auto factory = findPluginFactory(entryPoint<decltype(PluginGuid)>("PluginGuid")());
        if (!factory) {
            throw std::runtime_error("the module registered no factory");
        }
        return factory();
    }

private:
    template <typename Function>
    Function* entryPoint(const std::string& name) const {
        void* symbol = dlsym(handle.get(), name.c_str());
        if (symbol == nullptr) {
            throw std::runtime_error("cannot load the module: it has no " + name);
        }
        return reinterpret_cast<Function*>(symbol);
    }

    std::unique_ptr<void, int (*)(void*)> handle;
    void (*unload)() = nullptr;
};

void printLine(std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

/// Polls, since a thread that blocks on its input could not be stopped.
void pushInputLines(const std::stop_token& stop, kor::PluginBase& plugin) {
    std::string pending;
    for (bool ended = false; !stop.stop_requested();) {
        if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
            plugin.pushMessage(pending.substr(0, end));
            pending.erase(0, end + 1);
        } else if (ended) {
            return;
        } else if (pollfd input{STDIN_FILENO, POLLIN, 0}; poll(&input, 1, 100) > 0) {
            std::array<char, 65536> chunk{};
            const ssize_t count = read(STDIN_FILENO, chunk.data(), chunk.size());
            ended = count <= 0;
            pending += ended ? "\n" : std::string_view(chunk.data(), std::size_t(count));
        }
    }
}

void run(const Options& options) {
    const StopSignals signals;
    logToConsole(options.logLevel);

    const Module module(options.plugin);
    const auto http = std::make_shared<HttpServer>(options.httpHost, options.httpPort);
    const auto mqtt = options.brokerPort == 0
                          ? nullptr
                          : std::make_shared<BrokerClient>(options.brokerHost, options.brokerPort);
    const auto plugin = module.createPlugin();
    plugin->setMessageCallback(printLine);
    plugin->start(http, mqtt, options.serviceHost, options.servicePort);

    http->start();
    std::jthread input(pushInputLines, std::ref(*plugin));
    hostLog().information("kor-host: serving HTTP on port " + std::to_string(options.httpPort));
    signals.wait();

    input.request_stop();
    plugin->stop();
    http->stop();
    if (mqtt) {
        mqtt->stop();
    }
}

} // namespace
} // namespace standin

int main(int argc, char** argv) try {
    CLI::App app("Runs a KOR plugin module with an HTTP server and an MQTT client.", "kor-host");
    standin::Options options;
    standin::describe(app, options);
    CLI11_PARSE(app, argc, argv);
    standin::run(options);
    return 0;
} catch (const std::exception& error) {
    std::cerr << "kor-host: " << error.what() << '\n';
    return 1;
}
