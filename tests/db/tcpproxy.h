// A TCP proxy on 127.0.0.1 in front of a server's port: it forwards both ways until told to stall
// (it keeps every connection open and passes nothing more, as a silent network does) or to cut
// (it closes every connection).
#pragma once

#include "tests/support/loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace skyledger::test {

// Puts a loopback listener between tests and a server. A single acceptor thread opens one server
// connection for each client it accepts and starts one pump thread for that pair. Stall and Cut
// only set flags that the pumps read on each loop, so they take effect within about 50 ms rather
// than at the moment of the call.
class Tcpproxy {
public:
    // The acceptor thread starts last, so listener_ and port_ are already set when Accept first
    // reads them.
    explicit Tcpproxy(int targetport) : targetport_(targetport)
    {
        const Loopbacklistener listener = Listenonloopback(8, "no loopback port for the proxy");
        listener_ = listener.fd;
        port_ = listener.port;
        acceptor_ = std::thread([this] { Accept(); });
    }
    Tcpproxy(const Tcpproxy&) = delete;
    Tcpproxy& operator=(const Tcpproxy&) = delete;
    // The acceptor is joined before the pumps because it is the only thread that appends to
    // pumps_. Each pump sees stop_ within one 50 ms poll or sleep. The listener is closed only
    // after nothing polls it any more.
    ~Tcpproxy()
    {
        stop_ = true;
        acceptor_.join();
        for (std::thread& pump : pumps_) {
            pump.join();
        }
        ::close(listener_);
    }

    // This is the proxy's own port for clients, not the target port.
    [[nodiscard]] int Port() const noexcept { return port_; }
    /// From now on nothing passes; connections stay open.
    void Stall() { stalled_ = true; }
    /// Closes every connection, now and to come.
    void Cut() { cut_ = true; }

private:
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    // The 50 ms poll timeout bounds how long the destructor waits for stop_ to be seen. A failed
    // accept or a refused target drops only that one client and keeps listening. Accepting goes on
    // after Cut, and those pumps close their pair at once.
    void Accept()
    {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = Loopback(targetport_);
            // A refused target connection closes the client too, so the client sees the connection
            // end instead of hanging.
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
                ::close(client);
                if (server >= 0) {
                    ::close(server);
                }
                continue;
            }
            pumps_.emplace_back([this, client, server] { Pump(client, server); });
        }
    }

    // Runs until stop_ or cut_ is set, or until one side closes or fails, and then closes both
    // sockets. While stalled it reads nothing, so bytes wait in the kernel buffers and both peers
    // still see an open connection.
    void Pump(int client, int server)
    {
        while (!stop_ && !cut_) {
            // The stall is checked before polling, so once it is set nothing more is read.
            // stalled_ is never cleared.
            if (stalled_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            pollfd waits[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(waits, 2, 50) <= 0) {
                continue;
            }
            bool closed = false;
            // Checking stalled_ again here leaves the second side unread if a stall arrives after
            // the first side was handled.
            for (int i = 0; i < 2 && !stalled_; ++i) {
                // POLLHUP and POLLERR lead to a recv that returns 0 or -1, which ends the pair.
                if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                char buffer[65536];
                const ssize_t got = ::recv(waits[i].fd, buffer, sizeof buffer, 0);
                // 0 means the peer closed and a negative value means an error. Either one ends
                // both directions.
                if (got <= 0) {
                    closed = true;
                    break;
                }
                // Index 0 is the client, so its bytes go to the server, and index 1 flows the
                // other way.
                const int to = i == 0 ? server : client;
                for (ssize_t sent = 0; sent < got;) {
                    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of
                    // raising SIGPIPE in the test process. Partial sends are resumed: if got is
                    // 65536 and send takes 40000, the next call sends the 25536 bytes from
                    // buffer+40000.
                    const ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
                    if (n <= 0) {
                        closed = true;
                        break;
                    }
                    sent += n;
                }
            }
            if (closed) {
                break;
            }
        }
        ::close(client);
        ::close(server);
    }

    int targetport_;
    int listener_ = -1;
    int port_ = 0;
    // stop_ is set only by the destructor. stalled_ and cut_ are one-way latches.
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<bool> cut_{false};
    std::thread acceptor_;
    // Filled only by the acceptor thread and joined by the destructor.
    std::vector<std::thread> pumps_;
};

} // namespace skyledger::test
