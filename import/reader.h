// The one reading pass over a launch log: it settles the column layout, cuts every line into a
// record and hands the records, in file order, to a consumer that the caller gives it. It writes
// no file and shows no message: it returns a report, and the caller decides what to say and
// write.
#pragma once

#include "import/launchlog.h"
#include "import/satz.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skyledger {

inline constexpr std::string_view Wrongformatmessage = "Wrong File Format !";
inline constexpr std::string_view Errorsfilename = "errors.txt";

/// n followed by " Entrys (Payloads) were processed."
[[nodiscard]] std::string Countmessage(std::size_t count);

/// Where the bytes of a launch log come from, piece by piece.
class Logsource {
public:
    virtual ~Logsource() = default;
    /// Fills the start of `buffer` with the next bytes and says how many; 0 at the end.
    /// Throws Filefailure.
    virtual std::size_t Read(std::span<char> buffer) = 0;
    /// The number of bytes to come when it is known beforehand (a regular file), else 0.
    [[nodiscard]] virtual std::uint64_t Size() const noexcept { return 0; }
};

/// A launch log in a file, or on standard input for the name "-". A read throws Interrupted
/// when a stop is requested (Throwifstopped), also while it waits for a pipe.
class Filesource final : public Logsource {
public:
    /// Throws Filefailure when the file cannot be opened.
    explicit Filesource(const std::string& name);
    Filesource(const Filesource&) = delete;
    Filesource& operator=(const Filesource&) = delete;
    ~Filesource() override;

    std::size_t Read(std::span<char> buffer) override;
    [[nodiscard]] std::uint64_t Size() const noexcept override { return size_; }

private:
    std::string name_;
    int fd_ = -1;
    bool own_ = false;
    bool regular_ = false;
    std::uint64_t size_ = 0;
};

/// A launch log held in memory. The bytes must outlive the source.
class Textsource final : public Logsource {
public:
    explicit Textsource(std::string_view text) noexcept : text_(text), size_(text.size()) {}
    std::size_t Read(std::span<char> buffer) override;
    [[nodiscard]] std::uint64_t Size() const noexcept override { return size_; }

private:
    std::string_view text_;  // what is left to read
    std::uint64_t size_;
};

/// The text of a downloaded launch log: it ends at the first NUL character, and whatever follows
/// is dropped. Every download is taken through here, by the window and by the command line alike.
[[nodiscard]] std::string_view Downloadedtext(std::string_view body) noexcept;

/// A downloaded launch log to read: its Downloadedtext.
[[nodiscard]] Textsource Downloadedlog(std::string_view body) noexcept;

/// Receives what the reading pass finds, in file order.
class Recordconsumer {
public:
    virtual ~Recordconsumer() = default;

    /// One record. The reference is valid only during the call.
    virtual void Take(const Satz& record) = 0;

    /// A launch line whose date does not convert, given before its record: its 1-based number
    /// and its text. A very long line comes in pieces: the first here, the rest through
    /// Baddatecontinues.
    virtual void Baddate(std::size_t line, std::string_view text)
    {
        (void)line;
        (void)text;
    }
    virtual void Baddatecontinues(std::string_view more) { (void)more; }

    /// After every piece of input: the bytes read so far.
    virtual void Progress(std::uint64_t bytesread) { (void)bytesread; }
};

/// A launch line whose date does not convert: its 1-based number and its text.
struct Baddateline {
    std::size_t Line = 0;
    std::string Text;

    friend bool operator==(const Baddateline&, const Baddateline&) = default;
};

struct Readoptions {
    /// Keep the lines with a bad date in the report. A caller that writes them away as they come
    /// (through the consumer) turns this off, so memory stays bounded whatever the input.
    bool Keepbaddates = true;
};

/// What a reading pass found.
struct Readreport {
    /// The column layout the lines were read with. Empty when the layout could not be settled.
    Columnstarts Columns;
    /// The layout was settled; false when the load stopped before any line was read (fewer than
    /// two lines, too many column markers).
    bool Layoutsettled = false;
    /// A header line with exactly 11 markers gave the layout.
    bool Headerrecognised = false;
    /// The records handed to the consumer.
    std::size_t Payloadcount = 0;
    /// The lines whose date did not convert, in file order (with Readoptions::Keepbaddates).
    std::vector<Baddateline> Baddates;
    std::size_t Baddatecount = 0;
    /// Where the load stopped, when it did; the records before that line were handed on.
    std::optional<Loadfailure> Failure;
    /// The bytes the pass read.
    std::uint64_t Bytesread = 0;
};

/// Reads the launch log from `source` and hands every record to `consumer`. A bad line ends the
/// pass with the failure in the report; a failure to read the source (Filefailure) and whatever
/// the consumer throws leave the pass as they are.
[[nodiscard]] Readreport Readlaunchlog(Logsource& source, Recordconsumer& consumer, const Readoptions& options = {});

/// Collects the records of a pass in memory: for tests and small tools.
class Recordlist final : public Recordconsumer {
public:
    void Take(const Satz& record) override { records.push_back(record); }
    std::vector<Satz> records;
};

/// "DD.MM.YYYY" from a raw date such as "2001 Jan  5", or 12 spaces when it does not split
/// into year, month and day.
[[nodiscard]] std::string Normalizedate(std::string_view text);

/// "hh:mm" from the first four characters of a raw time, padded with zeros.
[[nodiscard]] std::string Normalizetime(std::string_view text);

/// The last `width` characters of "0000" followed by `text`.
[[nodiscard]] std::string Zeropad(std::string_view text, std::size_t width);

/// `text` without any "*".
[[nodiscard]] std::string Removestars(std::string_view text);

/// Days since 30 December 1899 for a "DD.MM.YYYY" text that is a calendar date with a year
/// from 1 to 9999; false for anything else.
[[nodiscard]] bool Convertdate(std::string_view text, double& datecode) noexcept;

} // namespace skyledger
