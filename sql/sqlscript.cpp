/*
 * Turns import records into a SQL script that drops, creates and fills the tables rocket and
 * payloads, then commits them and creates their indexes. Scriptwriter collects the text in one
 * buffer that grows on demand up to a fixed cap. It hands the buffer to a Bytesink when a record
 * leaves it past the flush mark, and once more in End(). Callers must call Begin(), then Take()
 * for each record in store order, then End(); the row counters and the decimal Lid and pid texts
 * advance only in Take(). Dialects whose traits ask for UTF-8 texts build each row as a
 * std::string through Rowvalues, while the others are written straight into the buffer, with
 * worst-case room reserved once per record. Scriptfile is a sink that opens its atomic file on the
 * first write and keeps the first failure until Commit().
 */
#include "sqlscript.h"

#include "common/strings.h"
#include "common/utf8.h"
#include "import/launchlog.h"
#include "sql/rowvalues.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace skyledger {

namespace {

// Every line of the script ends in CR LF, the lines of the table definitions included.
constexpr std::string_view Crlf = "\r\n";

// Copies the text without a terminator and returns the end; the caller must have room for
// text.size() bytes at out.
char* Put(char* out, std::string_view text) noexcept
{
    Copyshort(out, text.data(), text.size());
    return out + text.size();
}

// Any long long fits in 24 characters with its sign, so the caller must leave 24 bytes of room;
// returns the end of the digits.
char* Putnumber(char* out, long long value) noexcept
{
    return std::to_chars(out, out + 24, value).ptr;
}

// std::to_chars ignores the locale, so a count never gets digit separators.
void Appendnumber(std::string& out, long long value)
{
    char digits[24];
    out.append(digits, Putnumber(digits, value));
}

// Civil date of a day count from 1 January 1970.
void Civilfromdays(long long z, long long& year, unsigned& month, unsigned& day) noexcept
{
    // Worked example for day 0: z becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, so
    // day 1, month 1 and year 369 + 1600 + 1 = 1970.
    z += 719468;
    // Floor division by the 146097 days of 400 Gregorian years, so negative counts fall into the
    // era before rather than rounding toward zero.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0, which puts February last; month is shifted back to
    // January-based below and the year moved on by one for January and February.
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

char* Putpadded(char* out, long long value, int width) noexcept
{
    // Dates far in the past give negative years, and the zeros go after the minus: -5 at width 4
    // gives -0005.
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    char digits[24];
    const auto length = static_cast<int>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    // The width is only a minimum: a year such as 12345 is written whole.
    for (int i = length; i < width; ++i) {
        *out++ = '0';
    }
    return Put(out, {digits, static_cast<std::size_t>(length)});
}

// "YYYY.MM.DD" of a date value; at most 32 characters.
char* Putdatecode(char* out, double datecode) noexcept
{
    constexpr long long Epochoffset = 25569;  // days from 30 December 1899 to 1 January 1970
    constexpr double Limit = 1e9;              // far beyond year 9999; keeps the arithmetic in range
    // NaN and infinities become 0, and other values are clamped and floored, so a fraction of a
    // day is dropped: 25569.75 gives 25569, which is 1970.01.01, and -0.5 gives the day before day
    // 0.
    const double whole = std::isfinite(datecode) ? std::floor(std::fmax(-Limit, std::fmin(Limit, datecode))) : 0;
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    Civilfromdays(static_cast<long long>(whole) - Epochoffset, year, month, day);
    out = Putpadded(out, year, 4);
    *out++ = '.';
    out = Putpadded(out, month, 2);
    *out++ = '.';
    return Putpadded(out, day, 2);
}

// The characters a quoted value must not hold as they are: the quote, the NUL that SQL tools take
// for the end of a statement, and the backslash where it escapes.
struct Specialcharacters {
    // Both tables are indexed by the byte as unsigned char; plain marks the quote and NUL,
    // withbackslash also the backslash.
    std::array<bool, 256> plain{};
    std::array<bool, 256> withbackslash{};
    constexpr Specialcharacters()
    {
        plain[static_cast<unsigned char>('\'')] = plain[0] = true;
        withbackslash = plain;
        withbackslash[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr Specialcharacters Special;

// True when `text` holds a special character, looked at eight bytes at a time.
[[gnu::always_inline]] inline bool Holdsspecial(std::string_view text, bool escapebackslash) noexcept
{
    constexpr std::uint64_t Ones = 0x0101010101010101;
    constexpr std::uint64_t Highs = 0x8080808080808080;
    const auto special = [escapebackslash](std::uint64_t v) {
        // haszero is true exactly when some byte of w is zero; XOR with a character repeated in
        // all eight bytes zeroes every byte equal to it, so each test finds one character.
        const auto haszero = [](std::uint64_t w) { return ((w - Ones) & ~w & Highs) != 0; };
        return haszero(v) || haszero(v ^ (Ones * '\'')) || (escapebackslash && haszero(v ^ (Ones * '\\')));
    };
    // Below eight bytes a single load would read past the text, so the table is used instead.
    if (text.size() < 8) {
        const std::array<bool, 256>& table = escapebackslash ? Special.withbackslash : Special.plain;
        return std::ranges::any_of(text, [&](char c) { return table[static_cast<unsigned char>(c)]; });
    }
    // The loop stops short of the last block, and the final load of the last eight bytes covers
    // the rest by overlapping: 13 bytes are read as 0..7, then 5..12.
    for (std::size_t at = 0; at + 8 < text.size(); at += 8) {
        if (special(stringsdetail::Load8(text.data() + at))) {
            return true;
        }
    }
    return special(stringsdetail::Load8(text.data() + text.size() - 8));  // the last eight, overlapping
}

// Columntext of `stored` as a quoted literal: quotes doubled, backslashes too where they escape,
// NULs left out. At most twice the text's length and two quotes.
[[gnu::always_inline]] inline char* Putsqlvalue(char* out, std::string_view stored, bool escapebackslash) noexcept
{
    // A text as the reader stores it - no blank at its start, one blank after its end - needs no
    // trimming beyond that blank.
    const bool asstored = stored.size() >= 2 && stored.back() == ' ' && !Isblankchar(stored.front()) &&
                          !Isblankchar(stored[stored.size() - 2]);
    // Example: stored "Atlas " gives "Atlas" without a call to Columntext; an empty text, one of a
    // single byte or " x " goes through Columntext.
    const std::string_view text = asstored ? stored.substr(0, stored.size() - 1) : Columntext(stored);
    *out++ = '\'';
    // A NUL also counts as special here, even though the loop below only drops it.
    if (!Holdsspecial(text, escapebackslash)) {
        out = Put(out, text);  // most texts hold nothing to escape and are copied in one piece
    } else {
        const std::array<bool, 256>& special = escapebackslash ? Special.withbackslash : Special.plain;
        for (const char c : text) {
            // The NUL is skipped before the table test, so it is never doubled although the table
            // marks it.
            if (c == '\0') {
                continue;
            }
            // Each special character is written twice: O'Neil becomes 'O''Neil', and in an
            // escaping dialect a\b becomes 'a\\b'.
            if (special[static_cast<unsigned char>(c)]) {
                *out++ = c;
            }
            *out++ = c;
        }
    }
    *out++ = '\'';
    return out;
}

// Only Bit depends on the dialect; a type not listed gives an empty view.
std::string_view Typetext(Sqltype type, const Dialecttraits& traits)
{
    switch (type) {
    case Sqltype::Varchar: return "VarChar";
    case Sqltype::Date: return "Date";
    case Sqltype::Time: return "time";
    case Sqltype::Bit: return traits.flagtype;
    case Sqltype::Integer: return "integer";
    }
    return {};
}

// Appends `text` between quotes as it stands but for its quotes (doubled, with backslashes where
// they escape) and NULs (left out).
void Appendquoted(std::string& out, std::string_view text, bool escapebackslash)
{
    // Unlike Putsqlvalue, the text is neither trimmed nor turned into "-", and the string grows as
    // needed.
    out += '\'';
    for (const char c : text) {
        if (c == '\0') {
            continue;
        }
        if (c == '\'' || (escapebackslash && c == '\\')) {
            out += c;
        }
        out += c;
    }
    out += '\'';
}

// The most one record can add to the script: a rocket and a payloads row whose every text is full
// and made of characters that are doubled.
constexpr std::size_t Maxrecordbytes = [] {
    // 256 bytes stand for everything in the two rows that is not one of the Textfieldcount text
    // fields; each of those may double when every character is doubled.
    std::size_t bytes = 256;
    for (std::size_t i = 0; i < Textfieldcount; ++i) {
        bytes += 2 * Fields[i].width;
    }
    return bytes;
}();

} // namespace

std::string_view Columntext(std::string_view stored) noexcept
{
    // The empty test comes before the trimming: an empty text gives "-", a text of blanks "".
    return stored.empty() ? std::string_view("-") : Trim(stored);
}

std::string_view Timetext(std::string_view launchtime) noexcept
{
    const std::string_view t = Trim(launchtime);
    // Example: "  :  " trims to ":" and becomes "00:00", while "12:30 " becomes "12:30"; the
    // result views launchtime or the literal.
    return t == ":" ? std::string_view("00:00") : t;
}

std::string Formatdatecode(double datecode)
{
    // Putdatecode writes at most 32 characters, so this buffer always suffices.
    char text[32];
    return {text, Putdatecode(text, datecode)};
}

void Appendsqlvalue(std::string& out, std::string_view stored, Sqldialect dialect)
{
    const std::size_t start = out.size();
    // Worst case: every byte doubled plus two quotes; the third byte covers an empty text, which
    // becomes '-' quoted, three bytes from a length of 0.
    out.resize(start + 2 * stored.size() + 3);
    char* end = Putsqlvalue(out.data() + start, stored, Traits(dialect).escapesbackslash);
    // Shrinks back to the bytes Putsqlvalue actually wrote.
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string Sqlvalue(std::string_view stored, Sqldialect dialect)
{
    std::string value;
    Appendsqlvalue(value, stored, dialect);
    return value;
}

void Scriptfile::Write(std::string_view bytes)
{
    // After the first failure every later write is dropped, and Commit throws that failure.
    if (failure_) {
        return;
    }
    try {
        if (!file_) {
            // Opening waits for the first write, so no file is made before a script produces
            // bytes.
            file_.emplace(output_.empty() || output_ == "-" ? Atomicfile::Standardoutput() : Atomicfile(output_));
        }
        file_->Write(bytes);
    } catch (const Filefailure& failure) {
        failure_ = failure;
    }
}

void Scriptfile::Commit()
{
    // An empty write opens the file when nothing has been written yet, so an empty script still
    // gets a file, and a failure to open lands in failure_.
    Write({});
    if (failure_) {
        throw *failure_;
    }
    // Reached only with file_ set, because a failed open leaves failure_ set and throws above.
    file_->Commit();
}

Scriptwriter::Scriptwriter(Sqldialect dialect, Bytesink& sink)
    : traits_(Traits(dialect)), sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(Buffersize))
{
    // Take chooses its path by whether values_ is set; other dialects never create Rowvalues.
    if (traits_.utf8text) {
        values_ = std::make_unique<Rowvalues>();
    }
}

Scriptwriter::~Scriptwriter() = default;

char* Scriptwriter::Room(std::size_t bytes)
{
    // Growth: from a capacity of 0 the first request gives 16384 bytes, then 65536, 262144 and
    // 1048576, and at most Buffersize (2097152).
    if (used_ + bytes > capacity_) {
        if (capacity_ < Buffersize) {
            // The buffer grows to its full size only for a script that needs it.
            const std::size_t grown = std::min(Buffersize, std::max({capacity_ * 4, used_ + bytes, Firstbuffersize}));
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            // The bytes written so far move into the bigger buffer.
            if (used_ > 0) {
                std::memcpy(bigger.get(), buffer_.get(), used_);
            }
            buffer_ = std::move(bigger);
            capacity_ = grown;
        }
        if (used_ + bytes > capacity_) {
            // At the cap, handing the buffer to the sink empties it; a request larger than
            // Buffersize would still not fit.
            Flush();
        }
    }
    // The pointer holds until the next Room or Flush; the caller writes at most bytes there and
    // reports the end through Advance.
    return buffer_.get() + used_;
}

void Scriptwriter::Advance(const char* end) noexcept
{
    // used_ is measured from the buffer's start, so end must lie within the room Room returned.
    used_ = static_cast<std::size_t>(end - buffer_.get());
}

void Scriptwriter::Line(std::string_view text)
{
    Advance(Put(Put(Room(text.size() + 2), text), Crlf));
}

std::string Tabledefinition(Sqldialect dialect, Table table, std::string_view suffix, bool foreignkey)
{
    const Dialecttraits& traits = Traits(dialect);
    std::string definition(traits.createtable);
    definition.append(Tablename(table)).append(suffix).append(" (");
    for (const Column& column : Columns) {
        // Launchkey and Recordindex columns get no data column here; the key lines after the loop
        // stand for them.
        if (column.table != table || column.source == Source::Launchkey || column.source == Source::Recordindex) {
            continue;
        }
        definition.append(Crlf).append("  ").append(column.name).append(" ").append(Typetext(column.type, traits));
        if (column.type == Sqltype::Varchar) {
            definition.append("(").append(std::to_string(Width(column.field))).append(")");
        }
        // Every data column ends in a comma because a key line always follows it.
        definition.append(" NOT NULL,");
    }
    if (table == Table::Rocket) {
        definition.append(Crlf).append("  Lid integer primary key");
    } else {
        definition.append(Crlf).append("  pid integer primary key,");
        // lid takes a comma only when the foreign key clause comes after it; otherwise it closes
        // the list.
        definition.append(Crlf).append(foreignkey ? "  lid integer NOT NULL," : "  lid integer NOT NULL");
        if (foreignkey) {
            definition.append(Crlf).append("  foreign key (lid) references rocket").append(suffix).append("(lid)");
        }
    }
    return definition.append(Crlf).append(")");
}

void Scriptwriter::Begin()
{
    for (const std::string_view line : traits_.databasegroup) {
        Line(line);
    }
    // With transactional definitions the transaction opens before the drops and the definitions so
    // they belong to it; otherwise it opens after them and holds only the rows. End puts COMMIT to
    // match.
    if (traits_.transactionaldefinitions) {
        Line(traits_.starttransaction);
    }
    for (const std::string_view line : traits_.droptables) {
        Line(line);
    }
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        Line(Tabledefinition(traits_.dialect, table) + ";");
    }
    if (!traits_.transactionaldefinitions) {
        Line(traits_.starttransaction);
    }
}

void Scriptwriter::Take(const Satz& record)
{
    // The counters advance before either path, so Rowvalues gets the same numbers that the
    // Decimalcount texts carry.
    const Rownumbers numbers = rows_.Next(record);
    if (values_) {
        Takecharacters(numbers, record);
        return;
    }
    const bool backslash = traits_.escapesbackslash;
    // Room for the worst case once lets every Put below write unchecked, with a single Advance at
    // the end.
    char* out = Room(Maxrecordbytes);
    if (numbers.startslaunch) {
        out = Put(out, "INSERT INTO rocket VALUES (");
        out = Putsqlvalue(out, record.Launchid.view(), backslash);
        out = Put(out, ",'");
        // The date holds only digits, dots and a minus, so it is quoted directly rather than
        // through Putsqlvalue.
        out = Putdatecode(out, record.DateCode);
        out = Put(out, "',");
        out = Putsqlvalue(out, Timetext(record.LaunchTime.view()), backslash);
        *out++ = ',';
        out = Putsqlvalue(out, record.LaunchVehicle.view(), backslash);
        *out++ = ',';
        out = Putsqlvalue(out, record.Launchnumber.view(), backslash);
        *out++ = ',';
        out = Putsqlvalue(out, record.Launchsite.view(), backslash);
        out = Put(out, record.Success ? ",1," : ",0,");
        // Incremented before it is written, so the first launch gets Lid 1, as in Rowcounter.
        launchtext_.Increment();
        out = Put(out, launchtext_.Text());
        out = Put(out, ");\r\n");
    }
    out = Put(out, "INSERT INTO payloads VALUES (");
    out = Putsqlvalue(out, record.Cospar.view(), backslash);
    *out++ = ',';
    out = Putsqlvalue(out, record.Payload.view(), backslash);
    *out++ = ',';
    out = Putsqlvalue(out, record.Originalname.view(), backslash);
    *out++ = ',';
    out = Putsqlvalue(out, record.Satcat.view(), backslash);
    *out++ = ',';
    out = Putsqlvalue(out, record.Ref.view(), backslash);
    *out++ = ',';
    // Written before it is incremented, so pids start at 0, as in Rowcounter.
    out = Put(out, indextext_.Text());
    indextext_.Increment();
    *out++ = ',';
    // The payload's lid is the current launch, and "0" while no record has started one.
    out = Put(out, launchtext_.Text());
    out = Put(out, ");\r\n");
    Advance(out);
    // Flushing once a record crosses Flushsize keeps the buffer at Flushsize plus at most one
    // record between flushes.
    if (used_ >= Flushsize) {
        Flush();
    }
}

// The rows of a dialect that takes texts as characters: each text as UTF-8 (Appendutf8), the flag
// as the dialect's words.
void Scriptwriter::Takecharacters(const Rownumbers& numbers, const Satz& record)
{
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        if (table == Table::Rocket && !numbers.startslaunch) {
            continue;
        }
        // row_ and characters_ are members so their capacity carries from record to record.
        row_.assign("INSERT INTO ").append(Tablename(table)).append(" VALUES (");
        bool first = true;
        for (const Value& value : values_->Row(table, record, numbers)) {
            if (!first) {
                row_ += ',';
            }
            first = false;
            if (value.column->source == Source::Flag) {
                // Flags become the dialect's words here, where the byte path writes 1 or 0.
                row_ += value.integer != 0 ? traits_.truevalue : traits_.falsevalue;
            } else if (value.isinteger) {
                Appendnumber(row_, value.integer);
            } else {
                characters_.clear();
                // No Columntext is applied on this path; the value's text is converted to UTF-8
                // and only then quoted.
                Appendutf8(characters_, value.text, value.filled);
                Appendquoted(row_, characters_, traits_.escapesbackslash);
            }
        }
        row_ += ");";
        Line(row_);
    }
    if (used_ >= Flushsize) {
        Flush();
    }
}

void Scriptwriter::Decimalcount::Increment() noexcept
{
    // Carries from the last digit: 199 turns the two 9s into 0 and the 1 into 2, giving 200;
    // first_ moves left only when a carry reaches a new leading digit, as 9 to 10 moves it from 19
    // to 18.
    std::size_t at = digits_.size() - 1;
    while (digits_[at] == '9') {
        digits_[at--] = '0';
    }
    ++digits_[at];
    first_ = std::min(first_, at);
}

void Scriptwriter::End()
{
    // Without transactional definitions the rows are committed before the indexes are created;
    // otherwise the indexes come inside the transaction and COMMIT follows them.
    if (!traits_.transactionaldefinitions) {
        Line("COMMIT;");
    }
    for (const Index& index : Indexes) {
        std::string statement = "CREATE INDEX ";
        statement.append(index.name).append(" ON ").append(Tablename(index.table)).append(" (");
        statement.append(Info(index.field).name).append(");");
        Line(statement);
    }
    if (traits_.transactionaldefinitions) {
        Line("COMMIT;");
    }
    // Every byte left reaches the sink here, so a caller of End needs no Flush of its own.
    Flush();
}

void Scriptwriter::Flush()
{
    // An empty buffer makes no call on the sink.
    if (used_ > 0) {
        sink_.Write({buffer_.get(), used_});
        used_ = 0;
    }
}

std::string Scripthead(Sqldialect dialect)
{
    Stringsink sink;
    Scriptwriter writer(dialect, sink);
    writer.Begin();
    // Begin does not flush by itself, so this call moves the head into the sink.
    writer.Flush();
    return std::move(sink.text);
}

std::string Scripttail(Sqldialect dialect)
{
    Stringsink sink;
    Scriptwriter writer(dialect, sink);
    // End flushes by itself, so no Flush follows.
    writer.End();
    return std::move(sink.text);
}

} // namespace skyledger
