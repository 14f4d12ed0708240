// Text files: reading a whole file, walking lines, and replacing files atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skyledger {

/// A file that could not be read or written; the message names the file and the reason.
class Filefailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The whole file as 8-bit text. Throws Filefailure.
[[nodiscard]] std::string Readtextfile(const std::filesystem::path& path);

/// The first CR or LF in [at, end), or `end`.
[[nodiscard]] const char* Findlinebreak(const char* at, const char* end) noexcept;

/// Walks the lines of a text: CR LF, a lone LF and a lone CR each end a line. Every byte is
/// looked at once, whatever the line breaks.
class Linescanner {
public:
    explicit Linescanner(std::string_view text) noexcept : text_(text) {}

    struct Line {
        std::string_view text;   // without its break
        std::size_t breaklength; // 0 when the text ends without a break, 1 for CR or LF, 2 for CR LF
    };

    /// The next line; false at the end of the text. A break at the very end adds no empty line.
    bool Next(Line& line) noexcept;

    /// Bytes of the text consumed so far.
    [[nodiscard]] std::size_t Position() const noexcept { return next_; }

private:
    std::string_view text_;
    std::size_t next_ = 0;
};

/// The lines of `text` (see Linescanner); the views point into `text`.
[[nodiscard]] std::vector<std::string_view> Splitlines(std::string_view text);

/// `text` up to its first NUL character.
[[nodiscard]] std::string_view Uptonul(std::string_view text) noexcept;

/// Lines joined with CR LF after each.
[[nodiscard]] std::string Joinlines(const std::vector<std::string_view>& lines);

/// A file written in pieces that replaces `target` only when Commit() succeeds. The bytes go to a
/// temporary file in the target's folder, which Commit() flushes to disk, renames over the target
/// and follows with a flush of the folder, so that a crash or a power cut leaves the old file or
/// the new one, never a part. Destroyed without a successful Commit(), it removes its temporary
/// file and the target stays as it was.
///
/// A new file gets the mode the umask allows of rw-rw-rw-; a replaced file keeps its mode. A
/// symbolic link stays and the file it names is replaced. A device or a pipe (such as
/// /dev/stdout) cannot be replaced: its bytes are held in an unnamed temporary file and copied
/// into it by Commit(), so it, too, receives all of them or none.
class Atomicfile {
public:
    /// Throws Filefailure when the temporary file cannot be made.
    explicit Atomicfile(const std::filesystem::path& target);
    /// Standard output, written at Commit() like a device.
    [[nodiscard]] static Atomicfile Standardoutput();

    Atomicfile(Atomicfile&& other) noexcept;
    Atomicfile& operator=(Atomicfile&&) = delete;
    Atomicfile(const Atomicfile&) = delete;
    Atomicfile& operator=(const Atomicfile&) = delete;
    ~Atomicfile();

    /// Throws Filefailure.
    void Write(std::string_view bytes);
    /// Throws Filefailure; the target is then as it was.
    void Commit();

    /// How messages name the target.
    [[nodiscard]] const std::string& Displayname() const noexcept { return displayname_; }

private:
    Atomicfile() = default;
    [[noreturn]] void Fail(int error) const;
    void Discard() noexcept;

    std::string displayname_;
    std::filesystem::path target_;     // the file that is replaced; empty for a device
    std::filesystem::path temporary_;  // beside the target; empty for a device
    int fd_ = -1;                      // the temporary file
    int devicefd_ = -1;                // the device written at Commit(); -1 for a file
    bool owndevice_ = false;           // devicefd_ was opened here
    std::uint64_t written_ = 0;        // bytes written so far
    std::uint64_t flushing_ = 0;       // bytes whose way to the disk has been started
};

/// A temporary file beside `target` for a program that writes it by name (a database): removed
/// unless Replacetarget() succeeded. Its mode is the one Atomicfile gives the target. Its name -
/// ".TARGET.PID-XXXXXX" - holds the owner's process id, and the owner holds it locked (flock), so
/// that Removeleftovers() can tell the file of a killed program from one in use.
class Temporaryfile {
public:
    /// Throws Filefailure.
    explicit Temporaryfile(const std::filesystem::path& target);
    Temporaryfile(const Temporaryfile&) = delete;
    Temporaryfile& operator=(const Temporaryfile&) = delete;
    ~Temporaryfile();

    [[nodiscard]] const std::filesystem::path& Name() const noexcept { return name_; }
    /// The file that is replaced: `target`, or the file a symbolic link of that name leads to.
    [[nodiscard]] const std::filesystem::path& Target() const noexcept { return target_; }

    /// Removes the temporary files of `target` that programs which no longer run left behind
    /// (killed before they could remove them): only files whose owner's process is gone and
    /// that nobody holds locked.
    static void Removeleftovers(const std::filesystem::path& target) noexcept;

    /// Flushes the file to disk, renames it over the target and flushes the folder.
    /// Throws Filefailure; the target is then as it was.
    void Replacetarget();

private:
    std::filesystem::path target_;
    std::filesystem::path name_;
    std::string displayname_;
    int fd_ = -1;
    bool replaced_ = false;
};

/// Replaces `path` with `contents` as one Atomicfile.
void Writefileatomically(const std::filesystem::path& path, std::string_view contents);

} // namespace skyledger
