// The SQL script that creates the database Skyledger with the tables rocket and payloads: written
// in one pass, record by record, through a bounded buffer into any byte sink.
#pragma once

#include "common/textfile.h"
#include "import/reader.h"
#include "import/satz.h"
#include "sql/dialect.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace skyledger {

class Rowvalues;

/// Where written bytes go.
class Bytesink {
public:
    virtual ~Bytesink() = default;
    /// Throws on failure.
    virtual void Write(std::string_view bytes) = 0;
};

/// A script file: a byte sink on an atomic file (standard output for "" or "-") that is opened
/// with the first bytes and keeps the first failure instead of throwing it, so that a reading
/// pass goes on and the failure is told in its place among the messages. Only Commit() puts the
/// file in place.
class Scriptfile final : public Bytesink {
public:
    explicit Scriptfile(std::string output) : output_(std::move(output)) {}
    void Write(std::string_view bytes) override;
    /// Throws the kept failure, or the failure of the commit (Filefailure).
    void Commit();

private:
    std::string output_;
    std::optional<Atomicfile> file_;
    std::optional<Filefailure> failure_;
};

/// A sink that keeps everything in memory.
class Stringsink final : public Bytesink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

/// The numbers the rows of a record carry: launches counted from 1 at every record that starts
/// one, payloads by their record index from 0.
struct Rownumbers {
    bool startslaunch = false;
    long long launch = 0;  // the Lid of the launch, and the lid of the payload; 0 before any launch
    long long index = 0;   // the pid of the payload
};

class Rowcounter {
public:
    Rownumbers Next(const Satz& record) noexcept
    {
        Rownumbers numbers;
        numbers.startslaunch = record.Startslaunch();
        launch_ += numbers.startslaunch ? 1 : 0;
        numbers.launch = launch_;
        numbers.index = index_++;
        return numbers;
    }

private:
    long long launch_ = 0;
    long long index_ = 0;
};

/// The value a text column receives from a stored text: an empty text is "-", any other loses
/// its blank and control characters at both ends (so a text of blanks only is empty).
[[nodiscard]] std::string_view Columntext(std::string_view stored) noexcept;

/// The time a rocket row receives: the stored time trimmed, and "00:00" for a blank time.
[[nodiscard]] std::string_view Timetext(std::string_view launchtime) noexcept;

/// "YYYY.MM.DD" of a date value counting days since 30 December 1899.
[[nodiscard]] std::string Formatdatecode(double datecode);

/// Appends the value of a stored text as a quoted literal of `dialect`: Columntext with every
/// quote doubled (and every backslash where the dialect escapes it) and NUL characters left out,
/// which SQL tools take for the end of the statement.
void Appendsqlvalue(std::string& out, std::string_view stored, Sqldialect dialect);

[[nodiscard]] std::string Sqlvalue(std::string_view stored, Sqldialect dialect);

/// Writes the script: Begin(), one Take() per record in store order, End(). The bytes reach the
/// sink in pieces of about a mebibyte, and all of them by the end of End().
class Scriptwriter final : public Recordconsumer {
public:
    Scriptwriter(Sqldialect dialect, Bytesink& sink);
    ~Scriptwriter() override;

    /// The database statements, the dropping and the definitions of the tables, the start of the
    /// transaction.
    void Begin();
    /// The rocket row of a record that starts a launch, then its payloads row.
    void Take(const Satz& record) override;
    /// The commit and the indexes; hands every byte left to the sink.
    void End();
    /// Hands the bytes written so far to the sink.
    void Flush();

private:
    static constexpr std::size_t Flushsize = std::size_t{1} << 20;
    static constexpr std::size_t Buffersize = 2 * Flushsize;
    static constexpr std::size_t Firstbuffersize = std::size_t{1} << 14;

    /// Room for `bytes` more in the buffer, handing it to the sink first when it is too full.
    char* Room(std::size_t bytes);
    void Advance(const char* end) noexcept;
    void Line(std::string_view text);
    void Takecharacters(const Rownumbers& numbers, const Satz& record);

    /// A count kept as its decimal text, so that a row's numbers are copied, not converted.
    class Decimalcount {
    public:
        Decimalcount() noexcept { digits_.fill('0'); }
        void Increment() noexcept;
        [[nodiscard]] std::string_view Text() const noexcept { return {digits_.data() + first_, digits_.size() - first_}; }

    private:
        std::array<char, 20> digits_;
        std::size_t first_ = digits_.size() - 1;  // the text is "0" until the first increment
    };

    const Dialecttraits& traits_;
    Bytesink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    Rowcounter rows_;
    Decimalcount launchtext_;  // the Lid of the launch that the rows belong to
    Decimalcount indextext_;   // the pid of the next payloads row
    std::unique_ptr<Rowvalues> values_;  // for dialects that take texts as characters
    std::string row_;
    std::string characters_;
};

/// The definition of `table` in `dialect`, without its closing semicolon. The table, and the table
/// its foreign key references, are named with `suffix` after their names; without `foreignkey`
/// the foreign key is left out (for a loader that adds it after the data).
[[nodiscard]] std::string Tabledefinition(Sqldialect dialect, Table table, std::string_view suffix = {},
                                          bool foreignkey = true);

/// The statements a script begins with (Begin) and ends with (End), as text.
[[nodiscard]] std::string Scripthead(Sqldialect dialect);
[[nodiscard]] std::string Scripttail(Sqldialect dialect);

/// Writes the whole script of `records` into `sink`.
template <typename Records>
void Makesql(const Records& records, Sqldialect dialect, Bytesink& sink)
{
    Scriptwriter writer(dialect, sink);
    writer.Begin();
    for (const Satz& record : records) {
        writer.Take(record);
    }
    writer.End();
}

} // namespace skyledger
