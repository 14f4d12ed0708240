#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace skyledger {

namespace {

std::atomic<int> stopsignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void Onstopsignal(int signal)
{
    if (stopsignal.load(std::memory_order_relaxed) != 0) {
        // Asked twice: end at once, as the signal does by default.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    stopsignal.store(signal, std::memory_order_relaxed);
}

} // namespace

Interrupted::Interrupted(int signal) : std::runtime_error("stopped by " + Signalname(signal)), signal_(signal) {}

void Installinterrupthandlers()
{
    struct sigaction action {};
    action.sa_handler = Onstopsignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and looks at the request
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal ignored from the start (a background job of a shell, nohup) stays ignored.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

int Stoprequested() noexcept
{
    return stopsignal.load(std::memory_order_relaxed);
}

void Throwifstopped()
{
    if (const int signal = Stoprequested(); signal != 0) {
        throw Interrupted(signal);
    }
}

std::string Signalname(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
    }
}

} // namespace skyledger
