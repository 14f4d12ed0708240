// A stand-in for the maker's update server on 127.0.0.1: serves files under /download/ from a
// table the test fills, on its own thread, and records every request.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace skyledger::testing {

struct Servedfile {
    std::string body;
    int status = 200;
    /// Sent in chunks without a Content-Length.
    bool chunked = false;
    /// Content-Length announced instead of the body's, for HEAD requests only.
    std::size_t announced = 0;
};

class Updateserver {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string contenttype;
        std::string cookie;
    };

    Updateserver()
    {
        server_.Get(R"(/download/(.*))", [this](const httplib::Request& request,
                                                httplib::Response& response) { Serve(request, response); });
        server_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            const std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.path, request.get_header_value("Content-Type"),
                                 request.get_header_value("Cookie")});
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("no free port on 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Updateserver(const Updateserver&) = delete;
    Updateserver& operator=(const Updateserver&) = delete;

    ~Updateserver()
    {
        server_.stop();
        thread_.join();
    }

    /// Serves `file` as /download/`name`; anything else is 404.
    void Put(const std::string& name, Servedfile file)
    {
        const std::lock_guard lock(mutex_);
        files_[name] = std::move(file);
    }

    /// host:port, as the dialog's web host.
    [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

    [[nodiscard]] std::vector<Request> Requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve(const httplib::Request& request, httplib::Response& response)
    {
        Servedfile file;
        {
            const std::lock_guard lock(mutex_);
            const auto found = files_.find(request.matches[1].str());
            if (found == files_.end()) {
                response.status = 404;
                return;
            }
            file = found->second;
        }
        response.status = file.status;
        response.set_header("Set-Cookie", "visit=" + request.matches[1].str() + "; Path=/");
        if (file.status >= 300 && file.status < 400)
            response.set_header("Location", "/download/elsewhere");
        if (file.announced > 0) {
            response.set_content_provider(file.announced, "application/octet-stream",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        if (!file.chunked) {
            response.set_content(file.body, "application/octet-stream");
            return;
        }
        response.set_chunked_content_provider(
            "application/octet-stream", [body = file.body](std::size_t offset, httplib::DataSink& sink) {
                if (offset < body.size())
                    sink.write(body.data() + offset, std::min<std::size_t>(128, body.size() - offset));
                else
                    sink.done();
                return true;
            });
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Servedfile> files_;
    std::vector<Request> requests_;
};

} // namespace skyledger::testing
