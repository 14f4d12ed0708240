// A MariaDB server on 127.0.0.1 that speaks just enough of the protocol for a load: the handshake
// (version 10, mysql_native_password or no password, no TLS), OK for every statement, one-row
// answers to GET_LOCK, empty answers to other SELECTs, and LOAD DATA LOCAL INFILE served as a
// server does it. One chosen query is answered with a LOCAL INFILE request for a file of the
// test's choice instead; the server records what the client sent back.
#pragma once

#include "tests/support/loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace skyledger::test {

class Fakemariadb {
public:
    /// The request for `file` answers the first query holding `trigger` (`after`: the query that
    /// comes next, on any connection).
    Fakemariadb(std::string trigger, bool after, std::string file)
        : trigger_(std::move(trigger)), after_(after), file_(std::move(file))
    {
        const Loopbacklistener listener = Listenonloopback(8, "no loopback port for the fake server");
        listener_ = listener.fd;
        port_ = listener.port;
        acceptor_ = std::thread([this] { Accept(); });
    }
    Fakemariadb(const Fakemariadb&) = delete;
    Fakemariadb& operator=(const Fakemariadb&) = delete;
    ~Fakemariadb()
    {
        stop_ = true;
        acceptor_.join();
        for (std::thread& session : sessions_) {
            session.join();
        }
        ::close(listener_);
    }

    [[nodiscard]] int Port() const noexcept { return port_; }
    /// True once the request for the file went out.
    [[nodiscard]] bool Asked() const noexcept { return asked_; }
    /// What the client sent in answer to that request (an empty packet ends it and is not counted).
    [[nodiscard]] std::string Answer() const
    {
        const std::lock_guard lock(mutex_);
        return answer_;
    }
    /// Everything every client sent.
    [[nodiscard]] std::string Received() const
    {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    /// The queries in the order they came.
    [[nodiscard]] std::vector<std::string> Queries() const
    {
        const std::lock_guard lock(mutex_);
        return queries_;
    }

private:
    void Accept()
    {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                sessions_.emplace_back([this, client] {
                    Serve(client);
                    ::close(client);
                });
            }
        }
    }

    // Reads exactly `n` bytes; false when the client went or the server stops.
    bool Readexactly(int socket, std::string& out, std::size_t n)
    {
        out.clear();
        while (out.size() < n) {
            pollfd wait{socket, POLLIN, 0};
            if (stop_) {
                return false;
            }
            if (::poll(&wait, 1, 50) <= 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::recv(socket, buffer, std::min(sizeof buffer, n - out.size()), 0);
            if (got <= 0) {
                return false;
            }
            out.append(buffer, static_cast<std::size_t>(got));
            const std::lock_guard lock(mutex_);
            received_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    bool Readpacket(int socket, std::string& payload, std::uint8_t& sequence)
    {
        std::string header;
        if (!Readexactly(socket, header, 4)) {
            return false;
        }
        const auto byte = [&](int i) { return static_cast<std::size_t>(static_cast<unsigned char>(header[i])); };
        sequence = static_cast<std::uint8_t>(header[3]);
        return Readexactly(socket, payload, byte(0) | byte(1) << 8 | byte(2) << 16);
    }
    static void Send(int socket, const std::string& payload, std::uint8_t sequence)
    {
        std::string packet;
        packet += static_cast<char>(payload.size() & 0xff);
        packet += static_cast<char>((payload.size() >> 8) & 0xff);
        packet += static_cast<char>((payload.size() >> 16) & 0xff);
        packet += static_cast<char>(sequence);
        packet += payload;
        (void)::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL);
    }
    static std::string Lenenc(const std::string& text) { return static_cast<char>(text.size()) + text; }
    static std::string Ok(std::uint64_t rows = 0)
    {
        std::string count(1, static_cast<char>(rows));
        if (rows >= 251) {
            count = std::string("\xfc", 1) + static_cast<char>(rows & 0xff) + static_cast<char>((rows >> 8) & 0xff);
        }
        return std::string("\x00", 1) + count + std::string("\x00\x02\x00\x00\x00", 5);
    }
    static std::string Eof() { return std::string("\xfe\x00\x00\x02\x00", 5); }

    // A result of one text column: its rows.
    static void Sendrows(int socket, const std::vector<std::string>& rows, std::uint8_t sequence)
    {
        Send(socket, std::string("\x01", 1), sequence++);
        std::string column = Lenenc("def") + Lenenc("") + Lenenc("") + Lenenc("") + Lenenc("v") + Lenenc("") + '\x0c';
        column += std::string("\x21\x00\xff\x00\x00\x00\xfd\x00\x00\x00\x00\x00", 12);
        Send(socket, column, sequence++);
        Send(socket, Eof(), sequence++);
        for (const std::string& row : rows) {
            Send(socket, Lenenc(row), sequence++);
        }
        Send(socket, Eof(), sequence);
    }

    // Sends the request for `file` and takes what comes back up to the empty packet.
    bool Requestfile(int socket, const std::string& file, std::string& content, std::uint8_t& sequence)
    {
        Send(socket, "\xfb" + file, sequence);
        content.clear();
        std::string payload;
        while (Readpacket(socket, payload, sequence)) {
            if (payload.empty()) {
                return true;
            }
            content += payload;
        }
        return false;
    }

    bool Trapped(const std::string& query)
    {
        const std::lock_guard lock(mutex_);
        queries_.push_back(query);
        if (fired_) {
            return false;
        }
        if (armed_ || (!after_ && query.find(trigger_) != std::string::npos)) {
            fired_ = true;
            return true;
        }
        armed_ = after_ && query.find(trigger_) != std::string::npos;
        return false;
    }

    void Serve(int socket)
    {
        std::string greeting("\x0a" "5.7.99-fake\0", 13);
        greeting += std::string("\x07\x00\x00\x00", 4) + "abcdefgh" + '\0';
        // Long password, found rows, long flag, connect with db, local files, protocol 4.1,
        // transactions, secure connection, multi results, plugin auth: no TLS.
        const std::uint32_t capabilities = 0x1 | 0x2 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000;
        greeting += static_cast<char>(capabilities & 0xff);
        greeting += static_cast<char>((capabilities >> 8) & 0xff);
        greeting += '\x21';
        greeting += std::string("\x02\x00", 2);
        greeting += static_cast<char>((capabilities >> 16) & 0xff);
        greeting += static_cast<char>((capabilities >> 24) & 0xff);
        greeting += '\x15';
        greeting += std::string(10, '\0');
        greeting += std::string("ijklmnopqrst\0", 13);
        greeting += std::string("mysql_native_password\0", 22);
        Send(socket, greeting, 0);
        std::string payload;
        std::uint8_t sequence = 0;
        if (!Readpacket(socket, payload, sequence)) {
            return;
        }
        Send(socket, Ok(), sequence + 1);

        while (Readpacket(socket, payload, sequence)) {
            if (payload.empty() || payload[0] == '\x01') {
                return;
            }
            if (payload[0] != '\x03') {
                Send(socket, Ok(), 1);
                continue;
            }
            const std::string query = payload.substr(1);
            std::uint8_t next = 1;
            if (Trapped(query)) {
                asked_ = true;
                std::string content;
                const bool answered = Requestfile(socket, file_, content, next);
                {
                    const std::lock_guard lock(mutex_);
                    answer_ += content;
                }
                if (!answered) {
                    return;
                }
                Send(socket, Ok(), next + 1);
                continue;
            }
            if (query.starts_with("LOAD DATA LOCAL INFILE '")) {
                const std::size_t start = 24;
                const std::string batch = query.substr(start, query.find('\'', start) - start);
                std::string content;
                if (!Requestfile(socket, batch, content, next)) {
                    return;
                }
                Send(socket, Ok(static_cast<std::uint64_t>(std::count(content.begin(), content.end(), '\n'))),
                     next + 1);
            } else if (query.starts_with("SELECT GET_LOCK")) {
                Sendrows(socket, {"1"}, 1);
            } else if (query.starts_with("SELECT") || query.starts_with("SHOW")) {
                Sendrows(socket, {}, 1);
            } else {
                Send(socket, Ok(), 1);
            }
        }
    }

    std::string trigger_;
    bool after_;
    std::string file_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> asked_{false};
    std::thread acceptor_;
    std::vector<std::thread> sessions_;
    mutable std::mutex mutex_;
    bool armed_ = false;
    bool fired_ = false;
    std::string answer_;
    std::string received_;
    std::vector<std::string> queries_;
};

} // namespace skyledger::test
