// pux-service: something for the module to talk to where there is no PUX micro-service.

#include "StopSignals.h"
#include "service/PuxService.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) try {
    CLI::App app("Stands in for the PUX micro-service, on loopback, until SIGINT or SIGTERM.\n"
                 "It answers the planning APIs with an echo and plans nothing.",
                 "pux-service");
    std::uint16_t port = 0;
    app.add_option("--port", port, "The port to listen on")->required();
    CLI11_PARSE(app, argc, argv);

    const standin::StopSignals signals;
    const standin::RpcServer server(standin::PuxService(), port);
    signals.wait();
    return 0;
} catch (const std::exception& error) {
    std::cerr << "pux-service: " << error.what() << '\n';
    return 1;
}
