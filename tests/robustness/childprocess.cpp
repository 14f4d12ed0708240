/*
 * Starts a program with fork and execv. Its standard input comes from a given file or /dev/null,
 * and its output and error streams go to temporary files, optionally under a file-size limit and
 * as the user nobody. A Child keeps the wait status once it has reaped the process, so running,
 * wait and kill never wait on the pid twice or signal it after reaping. collect then turns the
 * status into an exit code or signal and reads back the captured files. The destructor kills a
 * child no one waited for and deletes its capture files. Runchild polls running every 2 ms until
 * the child ends or the limit passes.
 */
#include "childprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace skyledger::test {

namespace {

// Used as both the uid and the gid of nobody.
constexpr uid_t Nobody = 65534;

std::filesystem::path Capturefile(const char* stream)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("skyledger-child-") + stream + "-XXXXXX")).string();
    // mkstemp fills in the XXXXXX with a unique suffix and creates the file. Only the name is
    // kept, and the child reopens the file by path.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a capture file");
    }
    ::close(fd);
    return pattern;
}

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void Startchild(const std::vector<char*>& argv, const char* in, const char* out, const char* err,
                             const Childoptions& options)
{
    const auto redirect = [](const char* path, int flags, int target) {
        const int fd = ::open(path, flags, 0644);
        // Exit status 126 marks a failed redirect, 125 a failed user switch and 127 a failed
        // execv, so a test can tell which setup step failed.
        if (fd < 0 || ::dup2(fd, target) < 0) {
            ::_exit(126);
        }
        ::close(fd);
    };
    redirect(in, O_RDONLY, STDIN_FILENO);
    redirect(out, O_WRONLY | O_TRUNC, STDOUT_FILENO);
    redirect(err, O_WRONLY | O_TRUNC, STDERR_FILENO);
    if (options.filesizelimit != RLIM_INFINITY) {
        const rlimit limit{options.filesizelimit, options.filesizelimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGXFSZ, options.ignorefilesizesignal ? SIG_IGN : SIG_DFL);
    // A test run as a background job of a shell ignores SIGINT; its children take it as usual.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    if (options.asnobody) {
        // Supplementary groups and the gid are changed first, because after setuid a process that
        // was root can no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            ::_exit(125);
        }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

Child::Child(const std::vector<std::string>& args, const Childoptions& options)
{
    errfile_ = Capturefile("err");
    capturedout_ = !options.output.has_value();
    outfile_ = capturedout_ ? Capturefile("out") : *options.output;
    if (options.asnobody) {
        // The child must still be able to write its captured streams.
        ::chown(errfile_.c_str(), Nobody, Nobody);
        if (capturedout_) {
            ::chown(outfile_.c_str(), Nobody, Nobody);
        }
    }
    const std::string in = options.input ? options.input->string() : std::string("/dev/null");
    // argv and the path strings are built before fork, so the child only reads memory it inherited
    // and allocates nothing before exec.
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string out = outfile_.string();
    const std::string err = errfile_.string();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        Startchild(argv, in.c_str(), out.c_str(), err.c_str(), options);
    }
}

Child::~Child()
{
    // An unreaped child is killed and reaped, which also reads back its captured output.
    if (!status_ && pid_ > 0) {
        kill(SIGKILL);
    }
    std::error_code ignored;
    std::filesystem::remove(errfile_, ignored);
    if (capturedout_) {
        std::filesystem::remove(outfile_, ignored);
    }
}

bool Child::running()
{
    if (status_) {
        return false;
    }
    int status = 0;
    // WNOHANG returns at once. The status is stored so that the pid is never reaped twice.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

Childresult Child::wait()
{
    if (!status_) {
        int status = 0;
        // Retries when a signal interrupts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
    }
    return collect(*status_);
}

Childresult Child::kill(int signal)
{
    // Once reaped, the pid may belong to another process, so no signal is sent then.
    if (!status_) {
        ::kill(pid_, signal);
    }
    return wait();
}

Childresult Child::collect(int status)
{
    Childresult result;
    if (WIFEXITED(status)) {
        result.exitcode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.err = Slurp(errfile_);
    if (capturedout_) {
        result.out = Slurp(outfile_);
    }
    return result;
}

Childresult Runchild(const std::vector<std::string>& args, const Childoptions& options, std::chrono::seconds limit)
{
    Child child(args, options);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (child.running()) {
        // Past the deadline the child gets SIGKILL, and the result carries that signal unless the
        // child had already ended.
        if (std::chrono::steady_clock::now() > deadline) {
            return child.kill(SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return child.wait();
}

bool Canswitchuser()
{
    return ::geteuid() == 0;
}

} // namespace skyledger::test
