// An HTTP server on 127.0.0.1 for tests, running on its own thread for the life of the object and
// recording every request it receives.
#pragma once

#include "tests/support/loopbacklistener.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace skyledger::test {

struct Recordedrequest {
    std::string method;
    std::string path;
    std::string version;
    httplib::Headers headers;

    /// The header's value, empty when the request has none.
    [[nodiscard]] std::string header(const std::string& name) const
    {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class Loopbackserver {
public:
    Loopbackserver()
    {
        // Recorded before the handler runs: the logger runs only after the response has gone out,
        // so a client could see its answer before the request was on record.
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            const std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.path, request.version, request.headers});
            return httplib::Server::HandlerResponse::Unhandled;
        });
        // One request per connection: a kept-alive connection would hold up stop() for seconds.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("no free port on 127.0.0.1");
        }
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Loopbackserver(const Loopbackserver&) = delete;
    Loopbackserver& operator=(const Loopbackserver&) = delete;

    ~Loopbackserver()
    {
        server_.stop();
        thread_.join();
    }

    /// Set the handlers before the first request.
    httplib::Server& server() { return server_; }

    [[nodiscard]] int port() const { return port_; }

    /// host:port
    [[nodiscard]] std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    [[nodiscard]] std::string url(const std::string& path) const { return "http://" + host() + path; }

    /// Every request answered so far, in order.
    [[nodiscard]] std::vector<Recordedrequest> requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Recordedrequest> requests_;
};

/// A server on 127.0.0.1 that accepts every connection and then sends nothing, ever: requests
/// to it wait until the client gives up.
class Silentserver {
public:
    Silentserver()
    {
        const Loopbacklistener listener = Listenonloopback(16, "no silent server on 127.0.0.1");
        listener_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { Acceptall(); });
    }

    Silentserver(const Silentserver&) = delete;
    Silentserver& operator=(const Silentserver&) = delete;

    ~Silentserver()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);  // wakes the accept() that waits
        thread_.join();
        ::close(listener_);
        for (const int connection : connections_) {
            ::close(connection);
        }
    }

    [[nodiscard]] int port() const { return port_; }

    [[nodiscard]] std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    /// Connections accepted so far.
    [[nodiscard]] std::size_t connections() const
    {
        const std::lock_guard lock(mutex_);
        return connections_.size();
    }

private:
    void Acceptall()
    {
        while (!stopping_) {
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return;
            }
            const std::lock_guard lock(mutex_);
            connections_.push_back(connection);  // held open, never read or answered
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<int> connections_;
};

/// A port on 127.0.0.1 where nothing listens: one that the system has just handed out and
/// taken back.
inline int Closedport()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace skyledger::test
