/*
 * Draws and erases the single progress line; Progress is throttled and Step is not, and both go
 * through Show, which sets shown_ so that Clear knows there is a line to erase.
 */
#include "progress.h"

#include "cli/options.h"

namespace skyledger {

void Progressline::Progress(std::uint64_t bytesread)
{
    const auto now = std::chrono::steady_clock::now();
    // Redraws at most every 200 ms, but the first call after construction or Clear always draws,
    // because shown_ is false then.
    if (shown_ && now - last_ < std::chrono::milliseconds(200)) {
        return;
    }
    last_ = now;
    std::string text = "loading: " + std::to_string(rows_) + " rows";
    if (total_ > 0) {
        // The +1 keeps the divisor above zero for inputs under 100 bytes. With a total of 1000 and
        // 500 bytes read, the divisor is 11 and the share shown is 45 %.
        const std::uint64_t percent = bytesread >= total_ ? 100 : bytesread / (total_ / 100 + 1);
        text += ", " + std::to_string(std::min<std::uint64_t>(percent, 100)) + " % of the input";
    }
    Show(text);
}

void Progressline::Step(std::string_view text)
{
    Show("loading: " + std::to_string(rows_) + " rows read; " + std::string(text));
}

void Progressline::Show(const std::string& text)
{
    // Back to the start of the line, the text, the rest of the line erased.
    std::fprintf(out_, "\r%s: %s\x1b[K", std::string(Programname).c_str(), text.c_str());
    std::fflush(out_);
    shown_ = true;
}

void Progressline::Clear()
{
    if (shown_) {
        std::fputs("\r\x1b[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}

} // namespace skyledger
