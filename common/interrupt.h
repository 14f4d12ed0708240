// A request to stop, made by a signal (Ctrl+C, SIGTERM): work under way looks at it where it may
// stop and unwinds from there, so that everything it made is rolled back and removed.
#pragma once

#include <stdexcept>
#include <string>

namespace skyledger {

/// Thrown where work stops because a stop was requested; the work under way unwinds with it.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal);
    /// The signal that asked for the stop.
    [[nodiscard]] int Signal() const noexcept { return signal_; }

private:
    int signal_;
};

/// Makes SIGINT and SIGTERM request a stop instead of ending the program; one that is ignored
/// stays ignored. A second one while the first is handled ends the program as the signal would.
void Installinterrupthandlers();

/// The signal that requested a stop, or 0; async-signal-safe.
[[nodiscard]] int Stoprequested() noexcept;

/// Throws Interrupted when a stop was requested.
void Throwifstopped();

/// "SIGINT", "SIGTERM" or "signal N".
[[nodiscard]] std::string Signalname(int signal);

} // namespace skyledger
