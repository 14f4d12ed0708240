/*
 * Checks properties of the launch-log import, the SQL script, the date and time normalizers and
 * the database URL handling on arbitrary bytes; each broken property throws a Propertyfailure
 * whose message shows the offending text. Checkwholeload reads the bytes through Readlaunchlog
 * twice, once at once and once in small pieces through Piecesource, and rebuilds in Loadoutcome
 * what a front end would show. It then checks each record against its source line, the messages,
 * errors.txt, the Launchstore round trip and the script of every dialect, read back with
 * Readinsert and Readliteral. The expectations are built here by their own means: a Julian-day
 * calendar, Expectedwindow for column cuts, Referencelines for line splitting and a step-by-step
 * date rule. Checkdetectcolumns, Checknormalizedate, Checknormalizetime, Checksqlvalue and
 * Checkdburl each test one part alone; Checkdburl also requires that a password taken from the
 * input never shows in a shown URL, a parse message or a wiped URL.
 */
#include "fuzz/properties.h"

#include "common/textfile.h"
#include "common/utf8.h"
#include "db/dburl.h"
#include "import/launchlog.h"
#include "import/launchstore.h"
#include "import/reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace skyledger::fuzzing {

namespace {

// The count of blanks appended to a line to build the padded line that column windows are cut
// from; the Ref window in Checkfields runs up to the end of this padding.
constexpr std::size_t Padding = 74;

// The message is built only when the check fails: the checks run millions of times.
#define REQUIRE(condition, message)                \
    do {                                           \
        if (!(condition)) {                        \
            throw Propertyfailure(message);        \
        }                                          \
    } while (false)

// A short printable rendering of a text for failure messages.
std::string Shown(std::string_view text)
{
    // Printable ASCII is kept as it is, and every other byte, the backslash and the double quote
    // become \xNN, so the rendering cannot be misread; only the first 120 bytes are shown.
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < 120; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            shown += static_cast<char>(c);
        } else {
            // Eight bytes hold the four characters of \xNN and the terminating NUL.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    // A trailing "..." after the closing quote marks that the text was cut at 120 bytes.
    shown += text.size() > 120 ? "\"..." : "\"";
    return shown;
}

// Blanks and all control bytes count as below 33; the unsigned cast keeps bytes of 128 and above
// from reading as negative and so as blank.
bool Isbelow33(char c) noexcept
{
    return static_cast<unsigned char>(c) < 33;
}

// Strips bytes below 33 from both ends; an all-blank text becomes empty, which Isblank relies on.
std::string_view Trimmed(std::string_view text) noexcept
{
    while (!text.empty() && Isbelow33(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && Isbelow33(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool Isblank(std::string_view text) noexcept
{
    return Trimmed(text).empty();
}

// ---- calendar, computed independently of the core (Julian day numbers) ----

long long Julianday(long long year, long long month, long long day) noexcept
{
    // Counts the year from March (m = 0 for March, 11 for February) so the leap day falls at the
    // year's end; a is 1 for January and February, which belong to the year before. Example
    // 2000-01-01: a = 1, y = 6799, m = 10, giving 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 =
    // 2451545.
    const long long a = (14 - month) / 12;
    const long long y = year + 4800 - a;
    const long long m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// The Julian day number that date codes count from: a DateCode of 0 is 1899-12-30, and a date's
// code is its Julianday minus this value.
const long long Epochjulianday = Julianday(1899, 12, 30);

struct Civildate {
    long long year, month, day;
};

// Inverts Julianday through 400-year, 4-year and 5-month cycles. Example 2451545: a = 2483589, b =
// 67, c = 36465, d = 99, e = 306, m = 10, so year 6700 + 99 - 4800 + 1 = 2000, month 10 + 3 - 12 =
// 1, day 306 - 306 + 1 = 1.
Civildate Fromjulianday(long long jd) noexcept
{
    const long long a = jd + 32044;
    const long long b = (4 * a + 3) / 146097;
    const long long c = a - 146097 * b / 4;
    const long long d = (4 * c + 3) / 1461;
    const long long e = c - 1461 * d / 4;
    const long long m = (5 * e + 2) / 153;
    return {100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

// Years outside 1 to 9999, months outside 1 to 12 and days below 1 are refused before any
// arithmetic; a day past the month's end fails the round trip instead: 2001-02-29 has the same
// Julian day as 2001-03-01, so it comes back as March 1 and does not match.
bool Iscalendardate(long long year, long long month, long long day) noexcept
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    const Civildate back = Fromjulianday(Julianday(year, month, day));
    return back.year == year && back.month == month && back.day == day;
}

std::string Formatcivil(const Civildate& date)
{
    char text[32];
    // Year first, dots between, zero-padded, e.g. 2000.01.01: the form Formatdatecode and the
    // script's dates are expected to have.
    std::snprintf(text, sizeof text, "%04lld.%02lld.%02lld", date.year, date.month, date.day);
    return text;
}

// Digits only, at least one; the value, or nothing when it is too large to be part of a date.
std::optional<long long> Digitsvalue(std::string_view text) noexcept
{
    if (text.empty()) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // The cap of 1,000,000 keeps a long run of digits from overflowing; it already exceeds
        // every valid year, month and day, so Iscalendardate still refuses such values.
        value = std::min<long long>(value * 10 + (c - '0'), 1'000'000);
    }
    return value;
}

// Declared here because Checkfields cuts its time window with it before its definition further
// down.
std::string_view Expectedwindow(std::string_view line, long long start, long long width);

// ---- the reader ----

enum class Messagekind { Error, Information };

// What a front end makes of one load: the messages it shows and the errors.txt it writes.
struct Loadoutcome {
    // stopped, stoppedline and failure come from the reader's failure, if any; messages keep the
    // order in which they would be shown, which Checkmessages tests.
    bool stopped = false;
    std::size_t stoppedline = 0;
    std::string failure;
    std::vector<std::pair<Messagekind, std::string>> messages;
    std::optional<std::string> errorsfile;

    // The defaulted equality lets Checkwholeload compare the whole read's outcome with the
    // piecewise read's in one step.
    friend bool operator==(const Loadoutcome&, const Loadoutcome&) = default;
};

struct Loadresult {
    std::vector<Satz> records;
    Columnstarts columns;
    Loadoutcome outcome;
};

// Hands out its text `piece` bytes at a time.
class Piecesource final : public Logsource {
public:
    // size_ keeps the full length for Size() while text_ shrinks as reads consume it.
    Piecesource(std::string_view text, std::size_t piece) : text_(text), size_(text.size()), piece_(piece) {}
    [[nodiscard]] std::uint64_t Size() const noexcept override { return size_; }
    std::size_t Read(std::span<char> buffer) override
    {
        // At most piece_ bytes per call and never more than the buffer holds; once the text is
        // used up the call returns 0.
        const std::size_t count = std::min({piece_, buffer.size(), text_.size()});
        std::memcpy(buffer.data(), text_.data(), count);
        text_.remove_prefix(count);
        return count;
    }

private:
    std::string_view text_;
    std::uint64_t size_;
    std::size_t piece_;
};

// Runs the reader and derives what a front end would: a stop with its line and message, the
// wrong-format error first, errors.txt as the bad-date lines each ending in CR LF, and the count
// message last. Messages and the errors file appear only when the layout was settled. A piece
// larger than the input lets the whole text arrive in one read.
Loadresult Load(std::string_view bytes, std::size_t piece)
{
    Loadresult result;
    Piecesource source(bytes, piece);
    Recordlist list;
    const Readreport report = Readlaunchlog(source, list);
    result.records = std::move(list.records);
    result.columns = report.Columns;
    Loadoutcome& outcome = result.outcome;
    if (report.Failure) {
        outcome.stopped = true;
        outcome.stoppedline = report.Failure->line();
        outcome.failure = report.Failure->what();
    }
    if (report.Layoutsettled) {
        if (!report.Headerrecognised) {
            outcome.messages.emplace_back(Messagekind::Error, Wrongformatmessage);
        }
        if (!report.Baddates.empty()) {
            std::string list;
            for (const Baddateline& line : report.Baddates) {
                list.append(line.Text).append("\r\n");
            }
            outcome.errorsfile = std::move(list);
        }
        outcome.messages.emplace_back(Messagekind::Information, Countmessage(report.Payloadcount));
    }
    // The report must agree with what the consumer received and what it lists; a pass without
    // failure must have read every byte, a failed one may have stopped early.
    REQUIRE(report.Payloadcount == result.records.size(), "the report counts other records than the consumer took");
    REQUIRE(report.Baddatecount == report.Baddates.size(), "the report counts other bad dates than it lists");
    REQUIRE(report.Failure ? report.Bytesread <= bytes.size() : report.Bytesread == bytes.size(),
            "the pass read " + std::to_string(report.Bytesread) + " of " + std::to_string(bytes.size()) + " bytes");
    return result;
}

// A Fixedtext<N> must never report more characters than its capacity N.
template <std::size_t N>
void Requirewithin(const Fixedtext<N>& text, const char* field, std::size_t index)
{
    REQUIRE(text.size() <= N, "record " + std::to_string(index) + ": " + field + " holds " +
                                  std::to_string(text.size()) + " characters, more than " + std::to_string(N));
}

// A cut field is stored with a blank after it unless it fills its field (see Asfield), so even an
// empty cut leaves it nonempty.
template <std::size_t N>
void Requirefield(const Fixedtext<N>& text, const char* field, std::size_t index)
{
    Requirewithin(text, field, index);
    REQUIRE(!text.empty(), "record " + std::to_string(index) + ": " + field + " is empty, a cut field is never empty");
}

void Checkrecord(const std::vector<Satz>& store, std::size_t i)
{
    const Satz& record = store[i];
    Requirewithin(record.Launchid, "Launchid", i);
    // Dates are stored in 10 characters and times as hh:mm, with the colon at index 2.
    REQUIRE(record.LaunchDate.size() == 10,
            "record " + std::to_string(i) + ": LaunchDate " + Shown(record.LaunchDate.view()) + " is not 10 characters");
    REQUIRE(record.LaunchTime.size() == 5 && record.LaunchTime.view()[2] == ':',
            "record " + std::to_string(i) + ": LaunchTime " + Shown(record.LaunchTime.view()) + " is not hh:mm");
    Requirefield(record.Cospar, "Cospar", i);
    Requirefield(record.Payload, "Payload", i);
    Requirefield(record.Originalname, "Originalname", i);
    Requirefield(record.Satcat, "Satcat", i);
    Requirewithin(record.LaunchVehicle, "LaunchVehicle", i);
    Requirewithin(record.Launchnumber, "Launchnumber", i);
    Requirefield(record.Launchsite, "Launchsite", i);
    Requirefield(record.Ref, "Ref", i);

    const double code = record.DateCode;
    // The code must be a whole day number from 0001-01-01 to 9999-12-31, both bounds taken as
    // offsets from Epochjulianday, which makes the lower bound negative; wholeness is tested by
    // comparing with the value cast to an integer.
    REQUIRE(code >= static_cast<double>(Julianday(1, 1, 1) - Epochjulianday) &&
                code <= static_cast<double>(Julianday(9999, 12, 31) - Epochjulianday) &&
                code == static_cast<double>(static_cast<long long>(code)),
            "record " + std::to_string(i) + ": DateCode " + std::to_string(code) + " is no date from year 1 to 9999");
    double converted = 0;
    // Only a stored date that converts must agree with the code; Checksources checks that a date
    // which does not convert leaves the code at 0.
    if (Convertdate(record.LaunchDate.view(), converted)) {
        REQUIRE(converted == code, "record " + std::to_string(i) + ": DateCode " + std::to_string(code) +
                                       " is not the date " + Shown(record.LaunchDate.view()));
    }
}

// A column text as the store keeps it: followed by one space, cut to the field's maximum.
template <std::size_t N>
std::string Asfield(std::string_view trimmed)
{
    // With N = 15, "ABC" becomes "ABC " and a 20-character text is cut to its first 15 characters
    // with no blank, since the blank is added only below the maximum.
    std::string text(trimmed.substr(0, N));
    if (text.size() < N) {
        text += ' ';
    }
    return text;
}

template <std::size_t N>
std::string Withoutstars(const Fixedtext<N>& text)
{
    std::string result;
    for (char c : text.view()) {
        if (c != '*') {
            result += c;
        }
    }
    return result;
}

// The texts of one record against the windows of its line; a blank launch field comes from
// the record before (vehicle and number without their stars).
void Checkfields(const Satz& record, const Satz* previous, std::string_view line, const Columnstarts& columns,
                 const std::string& where)
{
    // Slot n holds the 1-based start column of field n, and each field runs to the next slot's
    // start; slots 3 to 6 are Cospar, Payload, Originalname and Satcat.
    const auto c = [&](int slot) { return columns(slot); };
    const auto cut = [&](int slot) { return Fieldtext(line, c(slot), c(slot + 1) - c(slot)); };
    REQUIRE(record.Cospar.view() == Asfield<15>(cut(3)), where + "Cospar " + Shown(record.Cospar.view()));
    REQUIRE(record.Payload.view() == Asfield<30>(cut(4)), where + "Payload " + Shown(record.Payload.view()));
    REQUIRE(record.Originalname.view() == Asfield<25>(cut(5)), where + "Originalname " + Shown(record.Originalname.view()));
    REQUIRE(record.Satcat.view() == Asfield<28>(cut(6)), where + "Satcat " + Shown(record.Satcat.view()));

    // A blank launch field must repeat the field of the record before; a blank in the first record
    // has nothing to copy from and fails.
    const auto filled = [&](std::string_view text, std::string_view stored, auto fromprevious, const char* field) {
        if (!text.empty()) {
            return;
        }
        REQUIRE(previous != nullptr, where + field + " is blank in the first record");
        REQUIRE(stored == fromprevious(*previous), where + field + " " + Shown(stored) + " is not the record before's");
    };
    // A nonblank vehicle, number or site must equal the field as cut; a blank one is checked by
    // filled against the record before, with stars removed from the vehicle and the number.
    const std::string_view vehicle = cut(7);
    if (!vehicle.empty()) {
        REQUIRE(record.LaunchVehicle.view() == Asfield<20>(vehicle), where + "LaunchVehicle " + Shown(record.LaunchVehicle.view()));
    }
    filled(vehicle, record.LaunchVehicle.view(), [](const Satz& p) { return Withoutstars(p.LaunchVehicle); }, "LaunchVehicle");
    const std::string_view number = cut(8);
    if (!number.empty()) {
        REQUIRE(record.Launchnumber.view() == Asfield<16>(number), where + "Launchnumber " + Shown(record.Launchnumber.view()));
    }
    filled(number, record.Launchnumber.view(), [](const Satz& p) { return Withoutstars(p.Launchnumber); }, "Launchnumber");
    const std::string_view site = cut(9);
    if (!site.empty()) {
        REQUIRE(record.Launchsite.view() == Asfield<21>(site), where + "Launchsite " + Shown(record.Launchsite.view()));
    }
    filled(site, record.Launchsite.view(), [](const Satz& p) { return std::string(p.Launchsite.view()); }, "Launchsite");
    // Ref starts at slot 11 and runs to the end of the padded line: a 100-byte line with slot 11
    // at 90 gives 100 + 74 - 90 + 1 = 85. The clamp at 1 << 30 keeps the cast to int within range.
    const long long refwidth = static_cast<long long>(line.size() + Padding) - c(11) + 1;
    const std::string_view ref = Fieldtext(line, c(11), static_cast<int>(std::min<long long>(refwidth, 1 << 30)));
    if (!ref.empty()) {
        REQUIRE(record.Ref.view() == Asfield<94>(ref), where + "Ref " + Shown(record.Ref.view()));
    }
    filled(ref, record.Ref.view(), [](const Satz& p) { return std::string(p.Ref.view()); }, "Ref");

    // Only a launch line carries a time; a continuation line, which starts with a blank, takes it
    // from the record before, as Checksources checks.
    if (line.front() != ' ') {
        // Columns beyond the end of the padded line read as blank, in the time window too.
        const std::string padded = std::string(line) + std::string(Padding, ' ');
        // The time window starts 12 columns after the date's start and ends where Cospar begins; a
        // width of zero or less gives an empty window.
        const int width = c(3) - c(2) - 12;
        std::string window(Expectedwindow(padded, c(2) + 12, width));
        // Fills a window that ran past the padded line with blanks, so Normalizetime sees exactly
        // width characters.
        window.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
        const std::string time = Normalizetime(window);
        REQUIRE(record.LaunchTime.view() == std::string_view(time).substr(0, 5), where + "LaunchTime " + Shown(record.LaunchTime.view()));
    }
}

// Each record against the line it came from: the records are the lines that are neither header
// lines nor blank, in order.
void Checksources(const std::vector<Satz>& store, Lines lines, const Columnstarts& columns)
{
    // l walks the input lines and i the records; blank lines and lines starting with '#' make no
    // record, and every other line must make the next one.
    const auto c = [&](int slot) { return columns(slot); };
    std::size_t i = 0;
    for (std::size_t l = 0; l < lines.size() && i < store.size(); ++l) {
        const std::string_view line = lines[l];
        if (Isblank(line) || line.front() == '#') {
            continue;
        }
        const Satz& record = store[i];
        const std::string where = "record " + std::to_string(i) + " (line " + std::to_string(l + 1) + "): ";
        const std::string launchid(Fieldtext(line, c(1), c(2) - c(1)));
        REQUIRE(record.Launchid.view() == std::string_view(launchid).substr(0, 12), where + "Launchid " + Shown(record.Launchid.view()));
        // The success flag is the single character at slot 10's column, read as a blank when that
        // column lies outside the line.
        const char flag = c(10) >= 1 && static_cast<std::size_t>(c(10)) <= line.size() ? line[static_cast<std::size_t>(c(10) - 1)] : ' ';
        // A continuation must carry the date, time and code of the record before, and keeps its
        // Success unless it has a flag of its own.
        if (line.front() == ' ') {
            REQUIRE(i > 0, where + "a continuation line was stored first");
            const Satz& previous = store[i - 1];
            REQUIRE(record.LaunchDate == previous.LaunchDate && record.LaunchTime == previous.LaunchTime &&
                        record.DateCode == previous.DateCode,
                    where + "a continuation does not carry the date and time of the record before");
            if (flag != 'S' && flag != 'F') {
                REQUIRE(record.Success == previous.Success, where + "a continuation without flag changed Success");
            }
        } else {
            // A launch line's date is the normalized 11-character window at slot 2; a date that
            // does not convert must leave DateCode at 0.
            const std::string date = Normalizedate(Window(line, c(2), 11));
            REQUIRE(record.LaunchDate.view() == std::string_view(date).substr(0, 10), where + "LaunchDate " + Shown(record.LaunchDate.view()));
            double code = 0;
            if (Convertdate(record.LaunchDate.view(), code)) {
                REQUIRE(record.DateCode == code, where + "DateCode is not the date's");
            } else {
                REQUIRE(record.DateCode == 0.0,
                        where + "a date that does not convert left a DateCode of " + std::to_string(record.DateCode));
            }
            if (flag != 'S' && flag != 'F') {
                REQUIRE(!record.Success, where + "a launch line without flag is successful");
            }
        }
        // An S or F flag decides Success on either kind of line: S gives true, F false.
        if (flag == 'S' || flag == 'F') {
            REQUIRE(record.Success == (flag == 'S'), where + "Success does not follow the flag");
        }
        Checkfields(record, i > 0 ? &store[i - 1] : nullptr, line, columns, where);
        ++i;
    }
    // Running out of lines while records remain means the store holds records no line accounts
    // for.
    REQUIRE(i == store.size(), "the store holds more records than the input has data lines");
}

template <std::size_t N>
bool Samefield(const Fixedtext<N>& a, const Fixedtext<N>& b) noexcept
{
    return a == b;
}

// Compares every text field, DateCode and Success; used to require that the piecewise read and the
// Launchstore give back identical records.
bool Samerecord(const Satz& a, const Satz& b) noexcept
{
    return Samefield(a.Launchid, b.Launchid) && Samefield(a.LaunchDate, b.LaunchDate) &&
           Samefield(a.LaunchTime, b.LaunchTime) && Samefield(a.Cospar, b.Cospar) && Samefield(a.Payload, b.Payload) &&
           Samefield(a.Originalname, b.Originalname) && Samefield(a.Satcat, b.Satcat) &&
           Samefield(a.LaunchVehicle, b.LaunchVehicle) && Samefield(a.Launchnumber, b.Launchnumber) &&
           Samefield(a.Launchsite, b.Launchsite) && Samefield(a.Ref, b.Ref) && a.DateCode == b.DateCode &&
           a.Success == b.Success;
}

// Two messages may appear: the wrong-format error, only at index 0, and the count, only as the
// last message. A count must match the records kept, a normal end must show one, and a stop must
// name its 1-based line in the failure text.
void Checkmessages(const Loadoutcome& outcome, const std::vector<Satz>& store, std::size_t linecount)
{
    const auto& messages = outcome.messages;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const bool wrongformat = messages[k].first == Messagekind::Error && messages[k].second == Wrongformatmessage;
        const bool count = messages[k].first == Messagekind::Information;
        REQUIRE((wrongformat && k == 0) || (count && k + 1 == messages.size()),
                "unexpected message " + std::to_string(k) + ": " + Shown(messages[k].second));
    }
    const bool counted = !messages.empty() && messages.back().first == Messagekind::Information;
    if (counted) {
        REQUIRE(messages.back().second == Countmessage(store.size()),
                "the count message " + Shown(messages.back().second) + " does not match the " +
                    std::to_string(store.size()) + " records kept");
    }
    if (!outcome.stopped) {
        REQUIRE(counted, "a load that ended normally showed no count message");
        return;
    }
    REQUIRE(outcome.failure.find("line " + std::to_string(outcome.stoppedline)) != std::string::npos,
            "the failure message does not name its line: " + Shown(outcome.failure));
    if (!counted) {
        // Only the detection stops a load before the count: fewer than two lines or too many markers.
        REQUIRE(store.empty(), "a load stopped before its count message but kept records");
        REQUIRE(outcome.stoppedline <= 2 && outcome.stoppedline >= 1,
                "a load stopped before its count message at line " + std::to_string(outcome.stoppedline));
    } else {
        // A stop after the count must point at a line that exists, counting from 1.
        REQUIRE(outcome.stoppedline >= 1 && outcome.stoppedline <= linecount,
                "the load stopped at line " + std::to_string(outcome.stoppedline) + " of " + std::to_string(linecount));
    }
}

// Each errors.txt entry must be an input launch line, met in input order: next only moves forward,
// so an entry that occurs only before the one listed ahead of it fails; a repeated line matches
// its first later occurrence.
void Checkerrorsfile(const Loadoutcome& outcome, Lines lines, std::size_t records)
{
    if (!outcome.errorsfile) {
        return;
    }
    const std::string& contents = *outcome.errorsfile;
    // Load writes an errors file only when bad dates exist, so it holds at least one line ending
    // in CR LF.
    REQUIRE(contents.size() >= 2 && contents.ends_with("\r\n"), "errors.txt does not end with CR LF");
    const auto entries = Splitlines(contents);
    REQUIRE(!entries.empty() && entries.size() <= records + 1,
            "errors.txt has " + std::to_string(entries.size()) + " entries for " + std::to_string(records) + " records");
    std::size_t next = 0;
    for (const auto entry : entries) {
        while (next < lines.size() && lines[next] != entry) {
            ++next;
        }
        REQUIRE(next < lines.size(), "errors.txt holds a line that is not in the input, or out of order: " + Shown(entry));
        REQUIRE(!Isblank(entry) && entry.front() != '#' && entry.front() != ' ',
                "errors.txt holds a line that is no launch line: " + Shown(entry));
        ++next;
    }
}

// CR LF, a lone LF and a lone CR each end a line; a final line without a break counts.
std::vector<std::string_view> Referencelines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "a\r\nb\rc\nd" gives "a", "b", "c", "d"; "\r\r\n" gives two empty lines, since
        // only a CR directly followed by an LF is a single break.
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A break at the very end adds no empty line after it.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

// ---- the script ----

std::string Timevalue(std::string_view stored)
{
    // A time stored as a lone colon reads as 00:00 in the script; other times appear trimmed.
    const std::string_view trimmed = Trimmed(stored);
    return trimmed == ":" ? std::string("00:00") : std::string(trimmed);
}

std::string Datevalue(double datecode)
{
    // The code is a day offset from Epochjulianday, so 0 gives 1899.12.30.
    return Formatcivil(Fromjulianday(static_cast<long long>(datecode) + Epochjulianday));
}

// The values of one INSERT entry; unquoted numbers are kept as their digits.
std::vector<std::string> Readinsert(std::string_view entry, std::string_view table, Sqldialect dialect,
                                    std::size_t quotedcount, std::size_t numbercount)
{
    // Expects "INSERT INTO <table> VALUES (", then quotedcount quoted literals and numbercount
    // unquoted values, separated by commas without blanks and ending in ");" with nothing after;
    // returns the decoded values.
    const std::string head = "INSERT INTO " + std::string(table) + " VALUES (";
    REQUIRE(entry.starts_with(head), "entry does not start with " + Shown(head) + ": " + Shown(entry));
    std::string_view sql = entry.substr(head.size());
    std::vector<std::string> values;
    for (;;) {
        if (values.size() < quotedcount) {
            values.push_back(Readliteral(sql, dialect));
        } else if (const Dialecttraits& traits = Traits(dialect); !traits.truevalue.starts_with('1') &&
                   (sql.starts_with(traits.truevalue) || sql.starts_with(traits.falsevalue))) {
            // A flag written as a word of the dialect.
            const std::string_view word = sql.starts_with(traits.truevalue) ? traits.truevalue : traits.falsevalue;
            values.emplace_back(word);
            sql.remove_prefix(word.size());
        } else {
            std::size_t digits = 0;
            while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9') {
                ++digits;
            }
            // A number must be at least one digit with no leading zero, "0" alone being allowed.
            REQUIRE(digits > 0 && (digits == 1 || sql.front() != '0'),
                    "value " + std::to_string(values.size() + 1) + " is no plain number: " + Shown(entry));
            values.emplace_back(sql.substr(0, digits));
            sql.remove_prefix(digits);
        }
        if (values.size() == quotedcount + numbercount) {
            REQUIRE(sql == ");", "the entry goes on after its last value: " + Shown(entry));
            return values;
        }
        REQUIRE(sql.starts_with(","), "no comma after value " + std::to_string(values.size()) + ": " + Shown(entry));
        sql.remove_prefix(1);
    }
}

void Requirevalue(const std::string& actual, const std::string& expected, const char* column, std::size_t index)
{
    REQUIRE(actual == expected, std::string(column) + " of record " + std::to_string(index) + " reads back as " +
                                    Shown(actual) + ", expected " + Shown(expected));
}

void Checkscript(const std::vector<Satz>& store, Sqldialect dialect)
{
    // Head and tail depend on the dialect alone; the text between them must consist only of rows,
    // each ending in CR LF.
    const std::string head = Scripthead(dialect);
    const std::string tail = Scripttail(dialect);
    Stringsink sink;
    Makesql(store, dialect, sink);
    const std::string& text = sink.text;
    const std::string name = "dialect " + std::string(Traits(dialect).name) + ": ";
    REQUIRE(text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail),
            name + "the statements around the rows depend on the data");

    // Each record with a nonblank Launchid opens a launch and gets a rocket row before its
    // payloads row, so there are launches plus records rows.
    std::size_t launches = 0;
    for (const Satz& record : store) {
        launches += Isblank(record.Launchid.view()) ? 0 : 1;
    }
    const std::string_view rows = std::string_view(text).substr(head.size(), text.size() - head.size() - tail.size());
    std::vector<std::string_view> list;
    for (std::size_t start = 0; start < rows.size();) {
        const std::size_t end = rows.find("\r\n", start);
        REQUIRE(end != std::string_view::npos, name + "the rows do not end with CR LF");
        list.push_back(rows.substr(start, end - start));
        start = end + 2;
    }
    REQUIRE(list.size() == launches + store.size(),
            name + "the script has " + std::to_string(list.size()) + " rows, expected " +
                std::to_string(launches + store.size()));

    // Dialects that take characters get each text as UTF-8, decided for the text as a whole. A
    // text shorter than its field is stored with a blank after it (trimming leaves none of its
    // own): only a text without one filled its field and may have lost a character's end there.
    const Dialecttraits& traits = Traits(dialect);
    // A text counts as filling its field when it is at least the width long and does not end in a
    // blank; Utf8text is told so for dialects that take UTF-8, other dialects get the bytes as
    // they are.
    const auto Expectedvalue = [&](std::string_view stored, std::size_t width = 0) {
        const std::string bytes = fuzzing::Expectedvalue(stored);
        const bool filled = width != 0 && stored.size() >= width && stored.back() != ' ';
        return traits.utf8text ? Utf8text(bytes, filled) : bytes;
    };
    // The field's capacity serves as its width.
    const auto Field = [](const auto& text) { return std::pair{text.view(), text.capacity}; };
    const auto Expectedtext = [&](const auto& text) {
        const auto [view, width] = Field(text);
        return Expectedvalue(view, width);
    };
    std::size_t k = 0;
    // launch numbers launches from 1 and is written as Lid in the rocket row and as lid in each
    // payloads row after it; records before the first launch get lid 0, and pid is the record's
    // 0-based index.
    long long launch = 0;
    for (std::size_t i = 0; i < store.size(); ++i) {
        const Satz& record = store[i];
        if (!Isblank(record.Launchid.view())) {
            ++launch;
            const std::string_view entry = list[k++];
            REQUIRE(entry.find_first_of("\r\n") == std::string_view::npos, name + "a rocket entry spans lines");
            const auto values = Readinsert(entry, "rocket", dialect, 6, 2);
            Requirevalue(values[0], Expectedtext(record.Launchid), "Launchid", i);
            Requirevalue(values[1], Datevalue(record.DateCode), "LaunchDate", i);
            Requirevalue(values[2], Expectedvalue(Timevalue(record.LaunchTime.view())), "LaunchTime", i);
            Requirevalue(values[3], Expectedtext(record.LaunchVehicle), "LaunchVehicle", i);
            Requirevalue(values[4], Expectedtext(record.Launchnumber), "Launchnumber", i);
            Requirevalue(values[5], Expectedtext(record.Launchsite), "Launchsite", i);
            Requirevalue(values[6], std::string(record.Success ? traits.truevalue : traits.falsevalue), "Success", i);
            Requirevalue(values[7], std::to_string(launch), "Lid", i);
        }
        const std::string_view entry = list[k++];
        REQUIRE(entry.find_first_of("\r\n") == std::string_view::npos, name + "a payloads entry spans lines");
        const auto values = Readinsert(entry, "payloads", dialect, 5, 2);
        Requirevalue(values[0], Expectedtext(record.Cospar), "Cospar", i);
        Requirevalue(values[1], Expectedtext(record.Payload), "Payload", i);
        Requirevalue(values[2], Expectedtext(record.Originalname), "Originalname", i);
        Requirevalue(values[3], Expectedtext(record.Satcat), "Satcat", i);
        Requirevalue(values[4], Expectedtext(record.Ref), "Ref", i);
        Requirevalue(values[5], std::to_string(i), "pid", i);
        Requirevalue(values[6], std::to_string(launch), "lid", i);
    }
}

// ---- column windows ----

std::string_view Expectedwindow(std::string_view line, long long start, long long width)
{
    // The start is 1-based, and a start below 1 counts as 1; a width of zero or less, or a start
    // past the end, gives an empty window, and substr shortens a width that runs past the end.
    // Example "ABCDEF": start 0, width 3 gives "ABC"; start 7 gives "".
    const long long first = std::max<long long>(start, 1) - 1;
    if (width <= 0 || first >= static_cast<long long>(line.size())) {
        return {};
    }
    return line.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(width));
}

bool Isalnum(char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// `padded` is `line` followed by the reader's 74 spaces.
void Checkwindows(std::string_view line, std::string_view padded, int start, int width)
{
    // Built lazily, so the text is made only when a check fails.
    const auto where = [&] {
        return " at column " + std::to_string(start) + ", width " + std::to_string(width) + " of " + Shown(line);
    };
    REQUIRE(Window(padded, start, width) == Expectedwindow(padded, start, width), "Window" + where());

    // A field starting inside a word is cut from the word's start with the same width: p moves
    // left while column p is alphanumeric. Example padded "AB CDEF", start 5, width 3: columns 5
    // and 4 hold D and C, column 3 a blank, so p = 3 and the expected field is " CD" trimmed to
    // "CD".
    long long p = start;
    while (p > 1 && p <= static_cast<long long>(padded.size()) && Isalnum(padded[static_cast<std::size_t>(p - 1)])) {
        --p;
    }
    const std::string_view expected = Trimmed(Expectedwindow(padded, p, width));
    REQUIRE(Fieldtext(padded, start, width) == expected, "Fieldtext" + where());
    // The reader cuts from the line as it stands: the padding must make no difference.
    REQUIRE(Fieldtext(line, start, width) == expected, "Fieldtext of the unpadded line" + where());
    // Extractfield must be the trimmed field followed by exactly one blank.
    const std::string field = Extractfield(padded, start, width);
    REQUIRE(field.size() == expected.size() + 1 && field.starts_with(expected) && field.back() == ' ',
            "Extractfield" + where());
}

} // namespace

// An empty text reads as "-", but an all-blank one as empty; NUL bytes are dropped after trimming.
std::string Expectedvalue(std::string_view text)
{
    if (text.empty()) {
        return "-";
    }
    std::string value;
    for (char c : Trimmed(text)) {
        if (c != '\0') {
            value += c;
        }
    }
    return value;
}

// Decodes the quoted literal at the start of sql and moves sql past its closing quote: a doubled
// quote stands for one quote, and in dialects that escape the backslash each backslash must be
// doubled. Throws when no quote opens or closes it.
std::string Readliteral(std::string_view& sql, Sqldialect dialect)
{
    REQUIRE(sql.starts_with("'"), "no quoted value at " + Shown(sql));
    std::string value;
    std::size_t i = 1;
    for (;;) {
        REQUIRE(i < sql.size(), "the quoted value is not closed: " + Shown(sql));
        const char c = sql[i];
        if (c == '\'') {
            if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                value += '\'';
                i += 2;
                continue;
            }
            sql.remove_prefix(i + 1);
            return value;
        }
        // SQL tools end a statement at a NUL, even inside a quoted value.
        REQUIRE(c != '\0', "a NUL inside a quoted value: " + Shown(sql));
        if (c == '\\' && Traits(dialect).escapesbackslash) {
            REQUIRE(i + 1 < sql.size() && sql[i + 1] == '\\',
                    "a single backslash escapes the next character in MySQL: " + Shown(sql));
            value += '\\';
            i += 2;
            continue;
        }
        value += c;
        ++i;
    }
}

void Checkwholeload(std::string_view bytes)
{
    // The line split is checked first, so the later checks on lines rest on a split both agree on.
    const std::vector<std::string_view> lines = Splitlines(bytes);
    REQUIRE(lines == Referencelines(bytes), "Splitlines of " + Shown(bytes) + " gave " + std::to_string(lines.size()) + " lines");

    // A piece one byte larger than the input makes the reader get the whole text in one read.
    const Loadresult whole = Load(bytes, bytes.size() + 1);
    const std::vector<Satz>& store = whole.records;
    const Loadoutcome& outcome = whole.outcome;
    // No line can give more than one record.
    REQUIRE(store.size() <= lines.size(), "the pass gave " + std::to_string(store.size()) +
                                              " records for " + std::to_string(lines.size()) + " lines");
    Checkmessages(outcome, store, lines.size());
    Checkerrorsfile(outcome, lines, store.size());
    for (std::size_t i = 0; i < store.size(); ++i) {
        Checkrecord(store, i);
    }
    Checksources(store, lines, whole.columns);

    // The same bytes in small pieces give the same records and the same outcome.
    const Loadresult pieces = Load(bytes, 1 + bytes.size() % 7);
    REQUIRE(pieces.outcome == outcome, "the bytes in pieces end differently from the bytes at once");
    REQUIRE(pieces.records.size() == store.size(), "the bytes in pieces give another record count");
    // The window's store gives back every record as it was taken.
    Launchstore kept;
    for (std::size_t i = 0; i < store.size(); ++i) {
        REQUIRE(Samerecord(pieces.records[i], store[i]), "record " + std::to_string(i) + " differs when read in pieces");
        kept.Take(store[i]);
    }
    for (std::size_t i = 0; i < store.size(); ++i) {
        REQUIRE(Samerecord(kept.Record(i), store[i]), "the store gives back record " + std::to_string(i) + " changed");
    }

    // The same records must give a correct script in every dialect.
    for (const Dialecttraits& traits : Dialects) {
        Checkscript(store, traits.dialect);
    }
}

void Checkdetectcolumns(std::string_view bytes)
{
    const std::vector<std::string_view> lines = Splitlines(bytes);
    Columnstarts columns;
    // Every slot starts at 999, so a slot the detection leaves untouched shows up as a mismatch.
    columns.slot.fill(999);
    bool recognised = false;
    bool failed = false;
    try {
        recognised = Detectcolumns(lines, columns);
    } catch (const Loadfailure&) {
        failed = true;
    }
    // Fewer than two lines must stop the detection with a Loadfailure.
    if (lines.size() < 2) {
        REQUIRE(failed, "the detection went on with " + std::to_string(lines.size()) + " lines");
        return;
    }
    const bool marked1 = lines[0].find('#') != std::string_view::npos;
    const bool marked2 = lines[1].find('#') != std::string_view::npos;
    // Without a '#' in either of the first two lines the detection neither fails nor recognises,
    // and the slots must hold Defaultcolumns in 1 to 11 and 0 above.
    if (!marked1 && !marked2) {
        REQUIRE(!failed && !recognised, "a file without markers was recognised or failed");
        for (int n = 1; n <= Columnstarts::Slots; ++n) {
            const int expected = n <= 11 ? Defaultcolumns[static_cast<std::size_t>(n - 1)] : 0;
            REQUIRE(columns(n) == expected, "slot " + std::to_string(n) + " is not the default table's");
        }
    } else {
        // The second line's markers win when it has any; each '#' gives the 1-based column of the
        // next slot. More than 15 must fail, exactly 11 means recognised, unused slots are 0, and
        // Countmarkers on the same line must agree.
        const std::string_view marked = marked2 ? lines[1] : lines[0];
        std::vector<int> markers;
        for (std::size_t p = marked.find('#'); p != std::string_view::npos; p = marked.find('#', p + 1)) {
            markers.push_back(static_cast<int>(p + 1));
        }
        if (markers.size() > 15) {
            REQUIRE(failed, std::to_string(markers.size()) + " markers did not stop the detection");
            return;
        }
        REQUIRE(!failed, "the detection failed on " + std::to_string(markers.size()) + " markers");
        REQUIRE(recognised == (markers.size() == 11),
                std::to_string(markers.size()) + " markers gave the result " + std::to_string(recognised));
        for (std::size_t n = 0; n < 15; ++n) {
            REQUIRE(columns.slot[n] == (n < markers.size() ? markers[n] : 0),
                    "slot " + std::to_string(n + 1) + " does not hold the marker column");
        }
        Columnstarts counted;
        REQUIRE(Countmarkers(lines, marked2 ? 2 : 1, counted) == static_cast<int>(markers.size()) && counted == columns,
                "Countmarkers disagrees with the detection");
    }

    // Every field window of every line, cut with the table found and with odd starts and widths.
    const std::size_t limit = std::min<std::size_t>(lines.size(), 32);
    // Only the first 32 lines are cut; each is checked with the table's windows and with odd
    // starts and widths.
    for (std::size_t i = 0; i < limit; ++i) {
        const std::string padded = std::string(lines[i]) + std::string(Padding, ' ');
        for (int n = 1; n < Columnstarts::Slots; ++n) {
            Checkwindows(lines[i], padded, columns(n), columns(n + 1) - columns(n));
        }
        const int length = static_cast<int>(lines[i].size());
        // Starts before column 1, at the line's last byte, just after it, at the last padded
        // column and past it; widths negative, zero, small and beyond the padded line.
        for (const int start : {-1, 0, 1, length, length + 1, length + 74, length + 75}) {
            for (const int width : {-5, 0, 1, 11, length + 100}) {
                Checkwindows(lines[i], padded, start, width);
            }
        }
    }
}

// The rule: trim, take the year before the first blank, the day after the last blank and between
// them the month, lower-cased and trimmed, with an English three-letter name replaced by its
// number. Example "1957 Oct  4" gives "04.10.1957". Text without two distinct blanks gives 12
// blanks.
void Checknormalizedate(std::string_view bytes)
{
    const std::string result = Normalizedate(bytes);

    // The rule, step by step.
    const std::string_view t = Trimmed(bytes);
    const std::size_t p1 = t.find(' ');
    const std::size_t p2 = t.rfind(' ');
    std::string expected(12, ' ');
    if (p1 != std::string_view::npos && p1 != p2) {
        std::string month;
        for (char c : t.substr(p1 + 1, p2 - p1 - 1)) {
            month += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        month = std::string(Trimmed(month));
        static constexpr std::array<const char*, 12> names{"jan", "feb", "mar", "apr", "may", "jun",
                                                           "jul", "aug", "sep", "oct", "nov", "dec"};
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (month == names[k]) {
                month = std::to_string(k + 1);
            }
        }
        // Prefixing "0000" and keeping the last width characters pads short texts with zeros and
        // keeps only the end of long ones: "5" gives "05", and "12345" with width 4 gives "2345".
        const auto pad = [](std::string_view text, std::size_t width) {
            const std::string padded = "0000" + std::string(text);
            return padded.substr(padded.size() - width);
        };
        expected = pad(t.substr(p2 + 1), 2) + "." + pad(month, 2) + "." + pad(t.substr(0, p1), 4);
        REQUIRE(Zeropad(t.substr(p2 + 1), 2) == pad(t.substr(p2 + 1), 2) && Zeropad(t.substr(0, p1), 4) == pad(t.substr(0, p1), 4),
                "Zeropad of " + Shown(t));
    }
    REQUIRE(result == expected, "Normalizedate of " + Shown(bytes) + " gave " + Shown(result) + ", expected " + Shown(expected));

    // Convertdate accepts a date exactly when its three parts make a calendar date.
    for (const std::string_view text : {std::string_view(result), bytes}) {
        // For the normalized text and for the raw input alike: a text in the strict dd.mm.yyyy
        // form must convert exactly when its parts make a calendar date, another shape may be
        // refused but never accepted when invalid, and an accepted date must give its Julian
        // offset.
        double code = -1;
        const bool converted = Convertdate(text, code);
        const std::size_t dot1 = text.find('.');
        const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
        std::optional<long long> day, month, year;
        // Only a text with exactly two dots is split into day, month and year; any other leaves
        // them empty and so invalid.
        if (dot2 != std::string_view::npos && text.find('.', dot2 + 1) == std::string_view::npos) {
            day = Digitsvalue(text.substr(0, dot1));
            month = Digitsvalue(text.substr(dot1 + 1, dot2 - dot1 - 1));
            year = Digitsvalue(text.substr(dot2 + 1));
        }
        const bool valid = day && month && year && Iscalendardate(*year, *month, *day);
        const bool strictform = text.size() == 10 && dot1 == 2 && dot2 == 5;
        REQUIRE(converted == valid || (!strictform && !converted),
                "Convertdate of " + Shown(text) + " gave " + std::to_string(converted));
        if (converted) {
            REQUIRE(valid, "Convertdate accepted " + Shown(text));
            REQUIRE(code == static_cast<double>(Julianday(*year, *month, *day) - Epochjulianday),
                    "Convertdate of " + Shown(text) + " gave the date value " + std::to_string(code));
        }
    }

    // A date value from the first bytes, from 1 January of year 1 to 31 December 9999.
    std::uint32_t raw = 0;
    // Up to four input bytes in native order pick the day, missing bytes staying zero; the
    // remainder by span maps them onto 0001-01-01 to 9999-12-31.
    std::memcpy(&raw, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof raw));
    const long long first = Julianday(1, 1, 1);
    const long long span = Julianday(9999, 12, 31) - first + 1;
    const long long julian = first + static_cast<long long>(raw % static_cast<std::uint32_t>(span));
    const Civildate date = Fromjulianday(julian);
    const auto code = static_cast<double>(julian - Epochjulianday);
    // Formatdatecode must give the year.month.day form, and Convertdate of the day.month.year text
    // must give the same code back.
    REQUIRE(Formatdatecode(code) == Formatcivil(date),
            "Formatdatecode of " + std::to_string(code) + " gave " + Formatdatecode(code) + ", expected " + Formatcivil(date));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld.%02lld.%04lld", date.day, date.month, date.year);
    double back = -1;
    REQUIRE(Convertdate(text, back) && back == code, std::string("Convertdate of ") + text + " does not give " +
                                                         std::to_string(code) + " back");
}

void Checknormalizetime(std::string_view bytes)
{
    // The expected time is the first two characters, a colon and the next two, with zeros for
    // missing characters: "9" gives "90:00", "" gives "00:00", "12345" gives "12:34".
    const std::string u = std::string(bytes) + "0000";
    const std::string expected = u.substr(0, 2) + ":" + u.substr(2, 2);
    const std::string result = Normalizetime(bytes);
    REQUIRE(result == expected, "Normalizetime of " + Shown(bytes) + " gave " + Shown(result));

    std::string stars;
    for (char c : bytes) {
        if (c != '*') {
            stars += c;
        }
    }
    REQUIRE(Removestars(bytes) == stars, "Removestars of " + Shown(bytes));
}

void Checksqlvalue(std::string_view bytes)
{
    // In every dialect the literal must decode to Expectedvalue with nothing after its closing
    // quote, and Appendsqlvalue must append exactly what Sqlvalue returns.
    const std::string expected = Expectedvalue(bytes);
    for (const Dialecttraits& traits : Dialects) {
        const Sqldialect dialect = traits.dialect;
        const std::string value = Sqlvalue(bytes, dialect);
        std::string_view rest = value;
        const std::string back = Readliteral(rest, dialect);
        REQUIRE(rest.empty(), "Sqlvalue of " + Shown(bytes) + " goes on after its closing quote: " + Shown(value));
        REQUIRE(back == expected, "Sqlvalue of " + Shown(bytes) + " reads back as " + Shown(back));

        std::string appended = "INSERT INTO t VALUES (";
        Appendsqlvalue(appended, bytes, dialect);
        REQUIRE(appended == "INSERT INTO t VALUES (" + value, "Appendsqlvalue differs from Sqlvalue for " + Shown(bytes));
    }
}

namespace {

// A password taken from the input, put into a URL in each form a user may give it, around the
// rest of the input: no message shows it - neither the shown URL nor a parse failure.
void Checkpasswordhidden(std::string_view bytes)
{
    if (bytes.empty()) {
        return;
    }
    // The first byte sets a password length of 4 to 15; the next bytes are the password and the
    // rest of the input surrounds it in each form.
    const std::size_t length = 4 + static_cast<unsigned char>(bytes[0]) % 12;
    if (bytes.size() < 1 + length) {
        return;
    }
    const std::string password(bytes.substr(1, length));
    const std::string_view rest = bytes.substr(1 + length);
    // A parameter's value ends at "&" (libpq reads the rest as the next parameter); a "*" or
    // an "x" could be taken for the mask or the wiping, a "?" for a control character shown.
    // A blank is refused in every form, with a message whose words could hold the text.
    if (password.find_first_of("&*x? ") != std::string::npos) {
        return;
    }
    // Six forms: the user-info part of a postgresql and a mariadb URL, and query parameters for a
    // password named in other letter cases, percent-encoded, and as sslpassword after a user.
    const std::string forms[][2] = {
        {"postgresql://u:", "@" + std::string(rest)},
        {"mariadb://u:", "@" + std::string(rest)},
        {"postgresql://" + std::string(rest) + "?password=", ""},
        {"postgresql://" + std::string(rest) + "&PASSWORD=", ""},
        {"postgres://" + std::string(rest) + "?%70assword=", ""},
        {"mysql://" + std::string(rest) + "?user=u&sslpassword=", ""},
    };
    for (const auto& [before, after] : forms) {
        // When the surrounding text already contains the password, finding it in the output would
        // prove nothing.
        if ((before + after).find(password) != std::string::npos) {
            continue;  // the URL holds the text elsewhere as well
        }
        const std::string url = before + password + after;
        REQUIRE(Shownurl(url).find(password) == std::string::npos, "the password shows in " + Shown(Shownurl(url)));
        try {
            (void)Parsedburl(url);
        } catch (const Urlerror& error) {
            // The message's own words may hold the text by chance ("the host in brackets" holds
            // "host"): it may show no more often than in the message for the same URL with
            // another password of the same shape (the characters that split a URL kept).
            std::string other = password;
            // Every byte but the URL separators becomes 'Q', so the other URL splits at the same
            // places; the occurrences in its message give the allowance.
            for (char& c : other) {
                if (std::string_view("@/:?#[]%&=").find(c) == std::string_view::npos) {
                    c = 'Q';
                }
            }
            // Stays empty when the other URL parses, so then no occurrence is allowed.
            std::string baseline;
            try {
                (void)Parsedburl(before + other + after);
            } catch (const Urlerror& othererror) {
                baseline = othererror.what();
            }
            const auto occurrences = [&](std::string_view text) {
                std::size_t n = 0;
                for (std::size_t at = text.find(password); at != std::string_view::npos;
                     at = text.find(password, at + 1)) {
                    ++n;
                }
                return n;
            };
            REQUIRE(occurrences(error.what()) <= occurrences(baseline),
                    "the password shows in the message " + Shown(error.what()));
        }
        std::string wiped = url;
        Wipepasswords(wiped);
        REQUIRE(wiped.find(password) == std::string::npos, "the password stays in the wiped " + Shown(wiped));
    }
}

} // namespace

void Checkdburl(std::string_view bytes)
{
    Checkpasswordhidden(bytes);
    // Masking must not change an already masked URL, and the shown URL must hold no control byte
    // or DEL.
    const std::string masked = Maskedurl(bytes);
    REQUIRE(Maskedurl(masked) == masked, "masking " + Shown(masked) + " again changes it");
    const std::string shown = Shownurl(bytes);
    REQUIRE(std::ranges::none_of(shown, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
            "the URL is shown with a control character: " + Shown(shown));
    Dburl url;
    try {
        url = Parsedburl(bytes);
    } catch (const Urlerror& error) {
        // A parse failure's message must start by naming the shown URL.
        REQUIRE(std::string_view(error.what()).starts_with("bad database URL " + shown + ": "),
                "the message does not name the masked URL: " + Shown(error.what()));
        return;
    }
    REQUIRE(url.shown == shown, "the URL is shown as " + Shown(url.shown) + ", not as " + Shown(shown));
    if (url.kind != Dbkind::Mariadb) {
        return;
    }
    // Checked for MariaDB URLs only, since every other kind returns above.
    if (url.password && !url.password->empty()) {
        // Where the URL's parts run into each other the mask may cover more than the password
        // (Checkpasswordhidden has made sure the password itself shows nowhere); it masks.
        REQUIRE(masked.find("****") != std::string::npos, "the password of " + Shown(bytes) + " is not masked");
    }
    // The parsed fields written back as a URL with the password must parse to the same fields;
    // written without it, the URL must parse with no password.
    const std::string written = Dburltext(Fieldsof(url), true);
    REQUIRE(Fieldsof(Parsedburl(written)) == Fieldsof(url),
            "the parts of " + Shown(bytes) + " do not come back from " + Shown(written));
    REQUIRE(!Parsedburl(Dburltext(Fieldsof(url), false)).password,
            "the URL written without the password of " + Shown(bytes) + " has one");
}

} // namespace skyledger::fuzzing
