#pragma once

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdint>

namespace test {

/// A loopback port that the system gives to nobody else while this lives. It refuses connections,
/// but a server can listen on it, end and listen again.
class ReservedPort {
public:
    ReservedPort() {
        const bool reuseAddress = true;
        const bool reusePort = false;
        socket.bind(Poco::Net::SocketAddress("127.0.0.1", 0), reuseAddress, reusePort);
    }

    std::uint16_t number() const { return socket.address().port(); }

private:
    Poco::Net::ServerSocket socket;
};

} // namespace test
