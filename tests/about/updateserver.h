// A stand-in for the maker's update server on 127.0.0.1: serves files under /download/ from a
// table the test fills, on its own thread, and records every request.
#pragma once

#include "tests/support/loopbackserver.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace skyledger::test {

struct Servedfile {
    std::string body;
    int status = 200;
    /// Sent in chunks without a Content-Length.
    bool chunked = false;
    /// Content-Length announced instead of the body's, for HEAD requests only.
    std::size_t announced = 0;
    /// For a chunked body: the pause before each chunk.
    std::chrono::milliseconds pause{0};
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
        server_.server().Get(R"(/download/(.*))",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 Serve(request, response);
                             });
    }

    /// Serves `file` as /download/`name`; anything else is 404.
    void Put(const std::string& name, Servedfile file)
    {
        const std::lock_guard lock(mutex_);
        files_[name] = std::move(file);
    }

    /// host:port, as the dialog's web host.
    [[nodiscard]] std::string Host() const { return server_.host(); }

    [[nodiscard]] std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        for (const Recordedrequest& request : server_.requests())
            requests.push_back({request.method, request.path, request.header("Content-Type"),
                                request.header("Cookie")});
        return requests;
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
            "application/octet-stream",
            [body = file.body, pause = file.pause](std::size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(pause);
                if (offset < body.size())
                    sink.write(body.data() + offset, std::min<std::size_t>(128, body.size() - offset));
                else
                    sink.done();
                return true;
            });
    }

    mutable std::mutex mutex_;
    std::map<std::string, Servedfile> files_;
    // Last: its thread stops before the file table goes.
    Loopbackserver server_;
};

} // namespace skyledger::test
