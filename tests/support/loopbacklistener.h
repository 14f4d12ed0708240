// A TCP socket that listens on 127.0.0.1 at a port the system picks: the start of every test
// server and proxy on loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace skyledger::test {

struct Loopbacklistener {
    int fd = -1;
    int port = 0;
};

/// Opens the socket (`flags` such as SOCK_CLOEXEC go with SOCK_STREAM), binds it to a free port on
/// 127.0.0.1 and listens with room for `backlog` waiting connections. Throws `failure` (with the
/// socket closed) when any step fails.
inline Loopbacklistener Listenonloopback(int backlog, const std::string& failure, int flags = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | flags, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error(failure);
    }
    return {fd, ntohs(address.sin_port)};
}

} // namespace skyledger::test
