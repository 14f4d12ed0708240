/*
 * Prompts for a password on the controlling terminal. It opens /dev/tty itself, turns echo off
 * before writing the prompt, reads one byte at a time up to a line end, then restores the saved
 * settings and closes the descriptor.
 */
#include "terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace skyledger {

namespace {

// Retries after EINTR; any other failure or a zero-byte write drops the rest silently, so a lost
// prompt never stops the read.
void Writeall(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

std::optional<std::string> Askpassword(std::string_view prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return std::nullopt;
    }
    // Echo goes off before the prompt shows, so that nothing typed after it is shown.
    termios saved{};
    const bool terminal = ::tcgetattr(tty, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so Enter moves the cursor on while the typed characters
        // stay hidden.
        quiet.c_lflag |= ECHONL;
        (void)::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    Writeall(tty, prompt);
    std::string line;
    bool ended = false;
    while (true) {
        char c = 0;
        const ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        line += c;
    }
    if (terminal) {
        (void)::tcsetattr(tty, TCSAFLUSH, &saved);
    }
    ::close(tty);
    // Enter on an empty line gives "", while end of input with nothing typed gives no value; text
    // cut off by end of input is still returned.
    if (!ended && line.empty()) {
        return std::nullopt;
    }
    return line;
}

} // namespace skyledger
