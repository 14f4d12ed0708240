#include "textfile.h"


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace skyledger {

namespace {

std::string Reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void Fail(const char* action, const std::filesystem::path& path, int error)
{
    throw Filefailure(std::string(action) + " " + path.string() + ": " + Reason(error));
}

// Closes a file descriptor it owns.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The mode a new file gets: what the umask allows of rw-rw-rw-, or the mode of the file it replaces.
mode_t Newfilemode(const std::filesystem::path& path)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes `contents` into the existing file `path` without replacing it.
void Writeinplace(const std::filesystem::path& path, std::string_view contents)
{
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        Fail("Cannot write file", path, errno);
    }
    while (!contents.empty()) {
        const ssize_t written = ::write(fd.get(), contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot write file", path, errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd.release()) != 0) {
        Fail("Cannot write file", path, errno);
    }
}

// The file a symbolic link finally names, so that the link stays and its file is replaced.
std::filesystem::path Finaltarget(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        std::filesystem::path target = std::filesystem::canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

} // namespace

std::string Readtextfile(const std::filesystem::path& path)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        Fail("Cannot read file", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        Fail("Cannot read file", path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        Fail("Cannot read file", path, EISDIR);
    }
    // Read straight into the text; the size is only a hint, since the file may change meanwhile.
    std::string text;
    std::size_t size = 0;
    std::size_t capacity = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
    text.resize(capacity);
    for (;;) {
        if (size == text.size()) {
            text.resize(text.size() * 2);
        }
        const ssize_t got = ::read(fd.get(), text.data() + size, text.size() - size);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot read file", path, errno);
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return text;
}

std::vector<std::string_view> Splitlines(std::string_view text)
{
    std::vector<std::string_view> lines;
    const char* next = text.data();
    const char* const end = text.data() + text.size();
    const char* lf = nullptr;  // the first LF at or after `next`, or `end`
    while (next < end) {
        // A line ends at the first CR or LF. The LF found is kept until a line passes it, so a
        // file with CR line ends alone is not searched to its end for every line.
        if (lf == nullptr || lf < next) {
            lf = static_cast<const char*>(std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
            lf = lf != nullptr ? lf : end;
        }
        const char* stop = lf;
        const auto* cr = static_cast<const char*>(std::memchr(next, '\r', static_cast<std::size_t>(stop - next)));
        if (cr != nullptr) {
            stop = cr;
        }
        lines.emplace_back(next, static_cast<std::size_t>(stop - next));
        if (stop == end) {
            break;
        }
        next = stop + 1;
        if (*stop == '\r' && next < end && *next == '\n') {
            ++next;
        }
    }
    return lines;
}

std::string_view Uptonul(std::string_view text) noexcept
{
    return text.substr(0, text.find('\0'));
}

std::string Joinlines(const std::vector<std::string_view>& lines)
{
    std::size_t size = 0;
    for (const auto line : lines) {
        size += line.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const auto line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void Writefileatomically(const std::filesystem::path& named, std::string_view contents)
{
    // A device or a pipe (/dev/stdout, /dev/null, a named pipe) cannot be replaced by a file and
    // must not be: it is written in place.
    struct stat existing {};
    if (::stat(named.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        Writeinplace(named, contents);
        return;
    }
    const std::filesystem::path path = Finaltarget(named);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    Descriptor fd(::mkstemp(temporary.data()));
    if (fd.get() < 0) {
        Fail("Cannot write file", named, errno);
    }
    const auto discard = [&](int error) {
        ::close(fd.release());
        ::unlink(temporary.c_str());
        Fail("Cannot write file", named, error);
    };
    if (::fchmod(fd.get(), Newfilemode(path)) != 0) {
        discard(errno);
    }
    while (!contents.empty()) {
        const ssize_t written = ::write(fd.get(), contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            discard(errno);
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail("Cannot write file", named, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail("Cannot write file", named, error);
    }
}

} // namespace skyledger
