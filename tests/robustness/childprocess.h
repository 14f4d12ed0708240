// Runs a program as a child process with its standard streams in files, for tests of the
// command line: exit status or signal, what it printed, and the limits it ran under.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace skyledger::test {

struct Childoptions {
    std::optional<std::filesystem::path> input;   // standard input; /dev/null when absent
    std::optional<std::filesystem::path> output;  // standard output; captured when absent
    rlim_t filesizelimit = RLIM_INFINITY;         // RLIMIT_FSIZE of the child
    bool ignorefilesizesignal = false;            // SIGXFSZ ignored: writes fail with EFBIG instead
    bool asnobody = false;                        // drop root to the user nobody (uid 65534)
};

struct Childresult {
    int exitcode = -1;  // -1 when a signal ended the child
    int signal = 0;     // the signal that ended it, or 0
    std::string out;    // what it wrote to standard output (when captured)
    std::string err;    // what it wrote to standard error
};

/// A started child; wait() or kill() it before it goes out of scope (the destructor kills it).
class Child {
public:
    Child(const std::vector<std::string>& args, const Childoptions& options);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    [[nodiscard]] pid_t pid() const noexcept { return pid_; }
    /// True while the child runs.
    [[nodiscard]] bool running();
    Childresult wait();
    Childresult kill(int signal);

private:
    Childresult collect(int status);

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path outfile_, errfile_;
    bool capturedout_ = false;
};

/// Starts the child and waits for it, at most `limit`; a child past the limit is killed.
Childresult Runchild(const std::vector<std::string>& args, const Childoptions& options = {},
                     std::chrono::seconds limit = std::chrono::seconds(120));

/// True when this process may switch a child to another user (it runs as root).
bool Canswitchuser();

} // namespace skyledger::test
