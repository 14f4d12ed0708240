// The running progress of a database load on a terminal: rows read and the share of the input.
#pragma once

#include "import/reader.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace skyledger {

/// Shows "NAME: loading: 123456 rows, 42 % of the input" on one line of `out` that it rewrites
/// at most five times a second, and the step after the reading pass. Clear() removes the line
/// before anything else is said.
class Progressline final : public Recordconsumer {
public:
    Progressline(std::FILE* out, std::uint64_t inputsize) : out_(out), total_(inputsize) {}
    Progressline(const Progressline&) = delete;
    Progressline& operator=(const Progressline&) = delete;
    ~Progressline() override { Clear(); }

    void Take(const Satz& record) override { rows_ += record.Startslaunch() ? 2 : 1; }
    void Progress(std::uint64_t bytesread) override;
    /// Shows what happens now that the input is read, such as adding the indexes.
    void Step(std::string_view text);
    void Clear();

private:
    void Show(const std::string& text);

    std::FILE* out_;
    std::uint64_t total_;
    std::uint64_t rows_ = 0;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

} // namespace skyledger
