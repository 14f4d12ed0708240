#include "textfile.h"

#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skyledger {

namespace {

[[noreturn]] void Fail(const char* action, const std::string& name, int error)
{
    throw Filefailure(std::string(action) + " " + name + ": " + std::strerror(error));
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

// Writes all of `bytes`; false with errno set on failure.
bool Writeall(int fd, std::string_view bytes) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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

std::filesystem::path Folderof(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// True for something that exists and is neither a regular file nor a folder: a device, a pipe, a
// socket. Such a name is written through, never replaced.
bool Isdevice(const std::filesystem::path& path) noexcept
{
    struct stat existing {};
    return ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode);
}

// Creates a new, empty file beside `target` with a name of its own - "." and the target's name,
// ".", `infix` and six random letters - and returns its descriptor. The kernel applies the umask
// to rw-rw-rw-; a regular file that is replaced lends its mode.
int Createbeside(const std::filesystem::path& target, std::filesystem::path& name, const std::string& displayname,
                 const std::string& infix = {})
{
    static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device entropy;
    std::mt19937 random(entropy());
    std::uniform_int_distribution<std::size_t> pick(0, Letters.size() - 1);
    const std::filesystem::path folder = Folderof(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string filename = "." + target.filename().string() + "." + infix;
        for (int i = 0; i < 6; ++i) {
            filename += Letters[pick(random)];
        }
        name = folder / filename;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat existing {};
            if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
                ::fchmod(fd, existing.st_mode & 07777) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlink(name.c_str());
                Fail("Cannot write file", displayname, error);
            }
            return fd;
        }
        if (errno != EEXIST) {
            Fail("Cannot write file", displayname, errno);
        }
    }
    Fail("Cannot write file", displayname, EEXIST);
}

// An unnamed file in the temporary folder that holds bytes until they are copied on.
int Createspool(const std::string& displayname)
{
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "/skyledger-spool.XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            Fail("Cannot write file", displayname, errno);
        }
        ::unlink(name.c_str());
    }
    return fd;
}

// Copies the whole of `from` (read from its start) into `to`; false with errno set on failure.
bool Copyall(int from, int to) noexcept
{
    if (::lseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    for (;;) {
        const ssize_t sent = ::sendfile(to, from, nullptr, std::size_t{1} << 30);
        if (sent > 0) {
            continue;
        }
        if (sent == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return false;
        }
        break;  // the target takes no sendfile: copy through a buffer
    }
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        if (!Writeall(to, {buffer.data(), static_cast<std::size_t>(got)})) {
            return false;
        }
    }
}

// Flushes a renamed entry of `folder` to disk. Some file systems cannot flush a folder; the file
// itself is on disk by then, so a failure here is not one of the write.
void Flushfolder(const std::filesystem::path& folder) noexcept
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        (void)::fsync(fd.get());
    }
}

// Flushes `fd` to disk and renames `temporary` over `target`; errno set on failure.
bool Flushandrename(int fd, const std::filesystem::path& temporary, const std::filesystem::path& target) noexcept
{
    if (::fsync(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
        return false;
    }
    Flushfolder(Folderof(target));
    return true;
}

} // namespace

std::string Readtextfile(const std::filesystem::path& path)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        Fail("Cannot read file", path.string(), errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        Fail("Cannot read file", path.string(), errno);
    }
    if (S_ISDIR(info.st_mode)) {
        Fail("Cannot read file", path.string(), EISDIR);
    }
    // Read straight into the text; the size is only a hint, since the file may change meanwhile.
    std::string text;
    std::size_t size = 0;
    const std::size_t capacity =
        S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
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
            Fail("Cannot read file", path.string(), errno);
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return text;
}

const char* Findlinebreak(const char* at, const char* end) noexcept
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: the common line holds no break until its end.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - at >= 16; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int breaks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr)));
        if (breaks != 0) {
            return at + std::countr_zero(static_cast<unsigned>(breaks));
        }
    }
#endif
    for (; at < end; ++at) {
        if (*at == '\n' || *at == '\r') {
            return at;
        }
    }
    return end;
}

bool Linescanner::Next(Line& line) noexcept
{
    if (next_ >= text_.size()) {
        return false;
    }
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* const stop = Findlinebreak(begin + next_, end);
    line.text = {begin + next_, static_cast<std::size_t>(stop - (begin + next_))};
    if (stop == end) {
        line.breaklength = 0;
    } else if (*stop == '\r' && stop + 1 < end && stop[1] == '\n') {
        line.breaklength = 2;
    } else {
        line.breaklength = 1;
    }
    next_ = static_cast<std::size_t>(stop - begin) + line.breaklength;
    return true;
}

std::vector<std::string_view> Splitlines(std::string_view text)
{
    std::vector<std::string_view> lines;
    Linescanner scanner(text);
    for (Linescanner::Line line; scanner.Next(line);) {
        lines.push_back(line.text);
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

Atomicfile::Atomicfile(const std::filesystem::path& target) : displayname_(target.string())
{
    if (Isdevice(target)) {
        // Opened only at Commit(): a pipe would block here until someone reads it.
        target_ = target;
        fd_ = Createspool(displayname_);
        return;
    }
    target_ = Finaltarget(target);
    fd_ = Createbeside(target_, temporary_, displayname_);
}

Atomicfile Atomicfile::Standardoutput()
{
    Atomicfile file;
    file.displayname_ = "standard output";
    file.devicefd_ = STDOUT_FILENO;
    file.fd_ = Createspool(file.displayname_);
    return file;
}

Atomicfile::Atomicfile(Atomicfile&& other) noexcept
    : displayname_(std::move(other.displayname_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      devicefd_(std::exchange(other.devicefd_, -1)),
      owndevice_(std::exchange(other.owndevice_, false)),
      written_(other.written_),
      flushing_(other.flushing_)
{
    other.temporary_.clear();
}

Atomicfile::~Atomicfile()
{
    Discard();
}

void Atomicfile::Discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    if (owndevice_ && devicefd_ >= 0) {
        ::close(devicefd_);
        devicefd_ = -1;
    }
}

void Atomicfile::Fail(int error) const
{
    skyledger::Fail("Cannot write file", displayname_, error);
}

void Atomicfile::Write(std::string_view bytes)
{
    if (fd_ < 0) {
        Fail(EBADF);
    }
    if (!Writeall(fd_, bytes)) {
        const int error = errno;
        Discard();
        Fail(error);
    }
    written_ += bytes.size();
    // Large files start on their way to the disk while they are written, so that the flush
    // before the rename finds little left to do.
    constexpr std::uint64_t Flushstep = std::uint64_t{8} << 20;
    if (!temporary_.empty() && written_ - flushing_ >= Flushstep) {
        (void)::sync_file_range(fd_, static_cast<off_t>(flushing_), static_cast<off_t>(written_ - flushing_),
                                SYNC_FILE_RANGE_WRITE);
        flushing_ = written_;
    }
}

void Atomicfile::Commit()
{
    if (fd_ < 0) {
        Fail(EBADF);
    }
    const auto failed = [this](int error) {
        Discard();
        Fail(error);
    };
    if (!temporary_.empty()) {
        if (!Flushandrename(fd_, temporary_, target_)) {
            failed(errno);
        }
        temporary_.clear();  // it is the target now
        if (::close(std::exchange(fd_, -1)) != 0) {
            failed(errno);
        }
        return;
    }
    if (devicefd_ < 0) {
        devicefd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (devicefd_ < 0) {
            failed(errno);
        }
        owndevice_ = true;
    }
    if (!Copyall(fd_, devicefd_)) {
        failed(errno);
    }
    if (owndevice_ && ::close(std::exchange(devicefd_, -1)) != 0) {
        failed(errno);
    }
    Discard();
}

namespace {

// The infix of a Temporaryfile's name: the owner's process id and a dash.
std::string Ownerinfix()
{
    return std::to_string(::getpid()) + "-";
}

// The owner's process id of a Temporaryfile of `target` named `filename`, or 0 for any other name.
pid_t Ownerof(const std::filesystem::path& target, std::string_view filename)
{
    const std::string prefix = "." + target.filename().string() + ".";
    if (!filename.starts_with(prefix)) {
        return 0;
    }
    filename.remove_prefix(prefix.size());
    const std::size_t dash = filename.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || filename.size() != dash + 7) {
        return 0;
    }
    pid_t pid = 0;
    for (const char c : filename.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    for (const char c : filename.substr(dash + 1)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return 0;
        }
    }
    return pid;
}

} // namespace

Temporaryfile::Temporaryfile(const std::filesystem::path& target)
    : target_(Finaltarget(target)), displayname_(target.string())
{
    fd_ = Createbeside(target_, name_, displayname_, Ownerinfix());
    // Held while the file lives: a later Removeleftovers() leaves a file alone that is locked.
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
}

Temporaryfile::~Temporaryfile()
{
    if (!replaced_) {
        ::unlink(name_.c_str());
    }
    ::close(fd_);
}

void Temporaryfile::Removeleftovers(const std::filesystem::path& target) noexcept
{
    const std::filesystem::path final = Finaltarget(target);
    std::error_code error;
    std::filesystem::directory_iterator entries(Folderof(final), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& name = entries->path();
        const pid_t owner = Ownerof(final, name.filename().string());
        // The owner must be gone: a process of that number that runs (or that we may not signal)
        // keeps its file, and so does a file someone holds locked.
        if (owner <= 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const Descriptor fd(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (fd.get() >= 0 && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(name.c_str());
        }
    }
}

void Temporaryfile::Replacetarget()
{
    const Descriptor fd(::open(name_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || !Flushandrename(fd.get(), name_, target_)) {
        Fail("Cannot write file", displayname_, errno);
    }
    replaced_ = true;
}

void Writefileatomically(const std::filesystem::path& path, std::string_view contents)
{
    Atomicfile file(path);
    file.Write(contents);
    file.Commit();
}

} // namespace skyledger
