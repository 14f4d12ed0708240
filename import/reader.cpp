#include "reader.h"

#include "common/interrupt.h"
#include "common/textfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace skyledger {

namespace {

constexpr std::size_t Padding = 74;  // spaces a line is extended by before it is cut

// How the input is taken in: pieces of this size, and at least this much of every line.
constexpr std::size_t Chunksize = std::size_t{1} << 20;
constexpr std::size_t Minimumkept = std::size_t{1} << 20;

constexpr std::array<std::string_view, 12> Monthnames{
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

constexpr std::size_t Refwidth = Width(Field::Ref);

// The last `width` characters of "0000" followed by `text`, written to `out`.
void Putzeropadded(char* out, std::string_view text, std::size_t width) noexcept
{
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t fromend = width - i;  // this character's place counted from the end
        out[i] = fromend <= text.size() ? text[text.size() - fromend] : '0';
    }
}

// "DD.MM.YYYY" of a raw date; false when it does not split into year, month and day.
bool Normalizeddate(std::string_view text, char (&out)[10])
{
    const std::string_view t = Trim(text);
    const std::size_t p1 = t.find(' ');
    const std::size_t p2 = t.rfind(' ');
    if (p1 == std::string_view::npos || p1 == p2) {
        return false;
    }
    const std::string_view rawmonth = t.substr(p1 + 1, p2 - p1 - 1);
    char lowered[16];
    std::string longmonth;  // only for a text longer than any date window
    char* into = lowered;
    if (rawmonth.size() > sizeof lowered) {
        longmonth.resize(rawmonth.size());
        into = longmonth.data();
    }
    std::ranges::transform(rawmonth, into, Asciilower);
    std::string_view month = Trim({into, rawmonth.size()});
    static constexpr std::array<std::string_view, 12> Monthnumbers{"1", "2", "3", "4", "5", "6",
                                                                   "7", "8", "9", "10", "11", "12"};
    for (std::size_t k = 0; k < Monthnames.size(); ++k) {
        if (month == Monthnames[k]) {
            month = Monthnumbers[k];
            break;
        }
    }
    Putzeropadded(out + 3, month, 2);
    Putzeropadded(out, t.substr(p2 + 1), 2);
    out[2] = '.';
    out[5] = '.';
    Putzeropadded(out + 6, t.substr(0, p1), 4);
    return true;
}

// "hh:mm" from the first four characters of the time window, `width` wide: beyond the end of the
// line it holds spaces, beyond its width zeros.
void Normalizedtime(std::string_view window, int width, char (&out)[5]) noexcept
{
    char digits[4];
    for (int i = 0; i < 4; ++i) {
        const auto at = static_cast<std::size_t>(i);
        digits[i] = i < width ? (at < window.size() ? window[at] : ' ') : '0';
    }
    out[0] = digits[0];
    out[1] = digits[1];
    out[2] = ':';
    out[3] = digits[2];
    out[4] = digits[3];
}

template <std::size_t N>
void Assignwithoutstars(Fixedtext<N>& field, std::string_view text)
{
    char chars[N];
    std::size_t length = 0;
    for (char c : text) {
        if (c != '*') {
            chars[length++] = c;  // text comes from a field of the same size, so it fits
        }
    }
    field.assign({chars, length});
}

bool Isdigits(std::string_view text) noexcept
{
    return !text.empty() && std::ranges::all_of(text, Isasciidigit);
}

int Parsesmall(std::string_view digits) noexcept
{
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 99999) {
            return -1;  // far beyond any valid part of a date
        }
    }
    return value;
}

bool Isleapyear(int year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Daysinmonth(int year, int month) noexcept
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && Isleapyear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days from 1 January 1970 of a proleptic Gregorian date.
long long Daysfromcivil(int year, int month, int day) noexcept
{
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// What is known of the bytes of a very long line beyond the part that is kept: enough to cut its
// reference, to tell whether it is blank, and to find its markers.
struct Linetail {
    std::uint64_t start = 0;   // position of the tail's first byte in the line
    std::uint64_t length = 0;
    std::string raw;           // its first bytes, as many as a reference can take
    bool anynonblank = false;
    std::uint64_t firstnonblank = 0;  // positions in the line
    std::uint64_t lastnonblank = 0;
    std::string sample;        // the bytes from its first non-blank on, as many as a reference can take
    Markers* markers = nullptr;  // collects the markers of the tail, when wanted

    void Reset(std::uint64_t at, Markers* collect)
    {
        *this = Linetail{};
        start = at;
        markers = collect;
    }

    void Add(std::string_view piece)
    {
        const std::uint64_t offset = start + length;
        if (raw.size() < Refwidth) {
            raw.append(piece.substr(0, Refwidth - raw.size()));
        }
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (Isblankchar(piece[i])) {
                continue;
            }
            if (!anynonblank) {
                anynonblank = true;
                firstnonblank = offset + i;
            }
            lastnonblank = offset + i;
            if (markers != nullptr && piece[i] == '#') {
                markers->Add(static_cast<std::size_t>(offset + i));
            }
        }
        if (anynonblank && sample.size() < Refwidth) {
            const std::uint64_t from = std::max(firstnonblank, offset);
            sample.append(piece.substr(static_cast<std::size_t>(from - offset), Refwidth - sample.size()));
        }
        length += piece.size();
    }
};

// A line as the reader sees it: the whole line, or the kept start of a very long one and what is
// known of the rest.
struct Linetext {
    std::string_view head;
    const Linetail* tail = nullptr;

    [[nodiscard]] bool Blank() const noexcept
    {
        return Isblanktext(head) && (tail == nullptr || !tail->anynonblank);
    }
};

// The reference of a very long line: the window from `start` (moved left like every field) to the
// end of the line, trimmed and cut to the reference's width. The window runs to the end of the
// line, also where the start moved left; only a line of more than a mebibyte notices.
std::string_view Longreference(const Linetext& line, int start, std::string& storage)
{
    int p = start;
    while (p > 1 && static_cast<std::size_t>(p - 1) < line.head.size() &&
           Isasciialnum(line.head[static_cast<std::size_t>(p - 1)])) {
        --p;
    }
    const Linetail& tail = *line.tail;
    const std::size_t from = std::min(line.head.size(), static_cast<std::size_t>(std::max(p, 1) - 1));
    const std::string_view rest = line.head.substr(from);
    const auto first = std::ranges::find_if_not(rest, Isblankchar);
    std::uint64_t textstart = 0;
    if (first != rest.end()) {
        textstart = from + static_cast<std::size_t>(first - rest.begin());
        storage.assign(line.head.substr(static_cast<std::size_t>(textstart), Refwidth));
        storage.append(tail.raw.substr(0, Refwidth - storage.size()));
    } else if (tail.anynonblank) {
        textstart = tail.firstnonblank;
        storage = tail.sample;
    } else {
        return {};
    }
    std::uint64_t last = tail.lastnonblank;
    if (!tail.anynonblank) {
        const auto found = std::find_if_not(line.head.rbegin(), line.head.rend(), Isblankchar);
        last = line.head.size() - 1 - static_cast<std::size_t>(found - line.head.rbegin());
    }
    const std::uint64_t length = std::min<std::uint64_t>(storage.size(), last - textstart + 1);
    return std::string_view(storage).substr(0, static_cast<std::size_t>(length));
}

// Cuts lines into records, one line after the other. Keeps the record before, from which blank
// launch fields are filled.
class Linereader {
public:
    explicit Linereader(const Columnstarts& columns) : columns_(columns) {}

    // The date of a launch line does not convert (its LaunchDate as the record stores it).
    [[nodiscard]] bool Baddate(std::string_view head) const
    {
        double datecode = 0;
        return !Convertdate(Storeddate(head).view(), datecode);
    }

    // Reads the line with 1-based number `lineno` into the current record; false for a line that
    // makes no record (a header line, a blank line). Throws Loadfailure.
    bool Read(const Linetext& line, std::size_t lineno)
    {
        if ((!line.head.empty() && line.head.front() == '#') || line.Blank()) {
            return false;
        }
        const std::string_view text = line.head;
        Satz& record = records_[current_];
        const Satz* previous = count_ > 0 ? &records_[1 - current_] : nullptr;
        const auto needprevious = [&](std::string_view what) {
            if (previous == nullptr) {
                throw Loadfailure(lineno, std::string(what));
            }
        };
        baddate_ = false;
        record.Line = lineno;

        if (text.front() == ' ') {
            needprevious("a continuation line comes before any launch line");
            record.LaunchDate = previous->LaunchDate;
            record.LaunchTime = previous->LaunchTime;
            record.Success = previous->Success;
            record.DateCode = previous->DateCode;
        } else {
            record.LaunchDate = Storeddate(text);
            record.DateCode = 0;
            record.Success = false;
            baddate_ = !Convertdate(record.LaunchDate.view(), record.DateCode);
            char time[5];
            Normalizedtime(Window(text, c(2) + 12, c(3) - c(2) - 12), c(3) - c(2) - 12, time);
            record.LaunchTime.assign({time, sizeof time});
        }

        // Without a flag column the line cannot be read; said before the launch fields, which are
        // blank then too, so the message names the real cause.
        if (c(10) == 0) {
            throw Loadfailure(lineno, "the success flag has no column (the header line has fewer than 10 markers)");
        }

        record.Launchid.assign(Fieldtext(text, c(1), c(2) - c(1)));
        record.Cospar.assignfield(Fieldtext(text, c(3), c(4) - c(3)));
        record.Payload.assignfield(Fieldtext(text, c(4), c(5) - c(4)));
        record.Originalname.assignfield(Fieldtext(text, c(5), c(6) - c(5)));
        record.Satcat.assignfield(Fieldtext(text, c(6), c(7) - c(6)));

        if (const auto vehicle = Fieldtext(text, c(7), c(8) - c(7)); !vehicle.empty()) {
            record.LaunchVehicle.assignfield(vehicle);
        } else {
            needprevious("the launch vehicle is blank and no line before it gives one");
            Assignwithoutstars(record.LaunchVehicle, previous->LaunchVehicle.view());
        }
        if (const auto number = Fieldtext(text, c(8), c(9) - c(8)); !number.empty()) {
            record.Launchnumber.assignfield(number);
        } else {
            needprevious("the launch number is blank and no line before it gives one");
            Assignwithoutstars(record.Launchnumber, previous->Launchnumber.view());
        }
        if (const auto site = Fieldtext(text, c(9), c(10) - c(9)); !site.empty()) {
            record.Launchsite.assignfield(site);
        } else {
            needprevious("the launch site is blank and no line before it gives one");
            record.Launchsite = previous->Launchsite;
        }
        if (const auto ref = Reference(line); !ref.empty()) {
            record.Ref.assignfield(ref);
        } else {
            needprevious("the reference is blank and no line before it gives one");
            record.Ref = previous->Ref;
        }

        const auto flagindex = static_cast<std::size_t>(c(10) - 1);
        const char flag = flagindex < text.size() ? text[flagindex] : ' ';
        if (flag == 'S') {
            record.Success = true;
        } else if (flag == 'F') {
            record.Success = false;
        }
        return true;
    }

    // The launch line last read has a date that does not convert.
    [[nodiscard]] bool Lastdatebad() const noexcept { return baddate_; }

    // The record the last successful Read filled; moves on, so that it becomes the record before.
    const Satz& Taken()
    {
        const Satz& record = records_[current_];
        current_ = 1 - current_;
        ++count_;
        return record;
    }

private:
    [[nodiscard]] int c(int slot) const { return columns_(slot); }

    [[nodiscard]] Fixedtext<Width(Field::LaunchDate)> Storeddate(std::string_view text) const
    {
        Fixedtext<Width(Field::LaunchDate)> date;
        char normalized[10];
        if (Normalizeddate(Window(text, c(2), 11), normalized)) {
            date.assign({normalized, sizeof normalized});
        } else {
            date.assign("          ");  // twelve spaces, cut to the field
        }
        return date;
    }

    std::string_view Reference(const Linetext& line)
    {
        if (line.tail != nullptr) {
            return Longreference(line, c(11), refstorage_);
        }
        const auto paddedlength = static_cast<long long>(line.head.size() + Padding);
        const auto refwidth = paddedlength - c(11) + 1;
        const int width = static_cast<int>(std::min<long long>(refwidth, std::numeric_limits<int>::max()));
        return Fieldtext(line.head, c(11), width);
    }

    const Columnstarts& columns_;
    std::array<Satz, 2> records_{};
    int current_ = 0;
    std::size_t count_ = 0;
    bool baddate_ = false;
    std::string refstorage_;
};

// Hands the lines of a source to the pass: whole lines while they fit the buffer, and a line that
// outgrows it as its kept start followed by the rest in pieces.
class Linefeeder {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // Each returns false to stop the feed.
        virtual bool Line(std::string_view text, std::size_t lineno) = 0;
        virtual bool Longlinestarts(std::string_view head, std::size_t lineno) = 0;
        virtual void Longlinecontinues(std::string_view piece) = 0;
        virtual bool Longlineends() = 0;
        // How many bytes of a line to keep at least.
        [[nodiscard]] virtual std::size_t Keptlength() const = 0;
    };

    Linefeeder(Logsource& source, Recordconsumer& consumer, std::uint64_t& bytesread)
        : source_(source), consumer_(consumer), bytesread_(bytesread)
    {
    }

    void Run(Handler& handler)
    {
        for (;;) {
            if (!Wholelines(handler)) {
                return;
            }
            const std::size_t partial = end_ - begin_;
            if (eof_) {
                if (partial > 0) {
                    (void)Handline(handler, Bytes(begin_, end_));
                }
                return;
            }
            if (partial >= handler.Keptlength()) {
                if (!Longline(handler)) {
                    return;
                }
                continue;
            }
            Compact(handler.Keptlength());
            Fill();
        }
    }

private:
    [[nodiscard]] std::string_view Bytes(std::size_t from, std::size_t to) const
    {
        return {buffer_.get() + from, to - from};
    }

    // Hands on one complete line: whole, or as a long line when it reaches the kept length, so that
    // a line is read the same way whatever pieces the input came in.
    bool Handline(Handler& handler, std::string_view text)
    {
        const std::size_t kept = handler.Keptlength();
        if (text.size() < kept) {
            return handler.Line(text, ++lineno_);
        }
        if (!handler.Longlinestarts(text.substr(0, kept), ++lineno_)) {
            return false;
        }
        handler.Longlinecontinues(text.substr(kept));
        return handler.Longlineends();
    }

    // Hands on every complete line of the buffer; false when the handler stopped.
    bool Wholelines(Handler& handler)
    {
        Linescanner scanner(Bytes(begin_, end_));
        std::size_t consumed = 0;
        for (Linescanner::Line line; scanner.Next(line);) {
            const std::size_t stop = begin_ + consumed + line.text.size();
            // A line not yet ended, or a CR at the very end that an LF may follow.
            if (line.breaklength == 0) {
                break;  // not yet ended, or the final line without a break, which Run hands on
            }
            if (!eof_ && line.breaklength == 1 && buffer_[stop] == '\r' && stop + 1 == end_) {
                break;  // a CR at the very end, which an LF may follow
            }
            consumed = scanner.Position();
            if (!Handline(handler, line.text)) {
                return false;
            }
        }
        begin_ += consumed;
        return true;
    }

    // A line that reaches the kept length: its start, then the rest up to its break, in pieces.
    bool Longline(Handler& handler)
    {
        const std::size_t kept = handler.Keptlength();
        if (!handler.Longlinestarts(Bytes(begin_, begin_ + kept), ++lineno_)) {
            return false;
        }
        begin_ += kept;
        for (;;) {
            if (skiplf_ && begin_ < end_) {
                skiplf_ = false;  // the LF of a CR LF that the buffer split
                begin_ += buffer_[begin_] == '\n' ? 1 : 0;
                return handler.Longlineends();
            }
            const std::string_view rest = Bytes(begin_, end_);
            const char* const brk = Findlinebreak(rest.data(), rest.data() + rest.size());
            const auto piece = rest.substr(0, static_cast<std::size_t>(brk - rest.data()));
            if (!piece.empty()) {
                handler.Longlinecontinues(piece);
            }
            begin_ += piece.size();
            if (brk != rest.data() + rest.size()) {
                ++begin_;
                if (*brk == '\r') {
                    if (begin_ < end_) {
                        begin_ += buffer_[begin_] == '\n' ? 1 : 0;
                    } else if (!eof_) {
                        skiplf_ = true;
                        begin_ = end_ = 0;
                        Fill();
                        continue;
                    }
                }
                return handler.Longlineends();
            }
            begin_ = end_ = 0;
            if (eof_) {
                skiplf_ = false;
                return handler.Longlineends();
            }
            Fill();
        }
    }

    // Moves the unread bytes to the front, in a buffer large enough for a kept line and a piece.
    void Compact(std::size_t kept)
    {
        const std::size_t partial = end_ - begin_;
        std::size_t needed = std::max(kept, partial) + Chunksize;
        // A small input known beforehand gets a buffer of its size (and room to see its end); the
        // buffer grows like any other should the input turn out longer.
        if (const std::uint64_t size = source_.Size(); size > 0 && size >= bytesread_) {
            needed = std::min<std::uint64_t>(needed, partial + (size - bytesread_) + 1);
        }
        if (needed > capacity_) {
            auto bigger = std::make_unique_for_overwrite<char[]>(needed);
            if (partial > 0) {
                std::memcpy(bigger.get(), buffer_.get() + begin_, partial);
            }
            buffer_ = std::move(bigger);
            capacity_ = needed;
        } else if (begin_ > 0 && partial > 0) {
            std::memmove(buffer_.get(), buffer_.get() + begin_, partial);
        }
        begin_ = 0;
        end_ = partial;
    }

    void Fill()
    {
        Throwifstopped();
        const std::size_t got = source_.Read({buffer_.get() + end_, capacity_ - end_});
        eof_ = got == 0;
        end_ += got;
        bytesread_ += got;
        consumer_.Progress(bytesread_);
    }

    Logsource& source_;
    Recordconsumer& consumer_;
    std::uint64_t& bytesread_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool skiplf_ = false;
    std::size_t lineno_ = 0;
};

// One line kept whole (or its start, when very long) until the layout is settled.
struct Heldline {
    std::string head;
    Linetail tail;
    bool long_ = false;
    Markers markers;

    [[nodiscard]] Linetext Text() const { return {head, long_ ? &tail : nullptr}; }
};

// The pass itself: the first two lines settle the layout, then every line becomes a record.
class Pass final : public Linefeeder::Handler {
public:
    Pass(Recordconsumer& consumer, const Readoptions& options, Readreport& report)
        : consumer_(consumer), options_(options), report_(report), reader_(report.Columns)
    {
    }

    bool Line(std::string_view text, std::size_t lineno) override
    {
        lines_ = lineno;
        if (!report_.Layoutsettled) {
            Heldline& held = held_[lineno - 1];
            held.head.assign(text);
            held.markers = Findmarkers(text);
            return lineno < 2 || Settlelayout();
        }
        return Record(Linetext{text, nullptr}, lineno, false);
    }

    bool Longlinestarts(std::string_view head, std::size_t lineno) override
    {
        longlineno_ = lineno;
        lines_ = lineno;
        if (!report_.Layoutsettled) {
            Heldline& held = held_[lineno - 1];
            held.head.assign(head);
            held.markers = Findmarkers(head);
            held.long_ = true;
            held.tail.Reset(head.size(), &held.markers);
            longtail_ = &held.tail;
            return true;
        }
        longhead_.assign(head);
        longtailstorage_.Reset(head.size(), nullptr);
        longtail_ = &longtailstorage_;
        // The date lies in the kept start: a bad one is passed on as the line streams by.
        streamingbaddate_ = !head.empty() && head.front() != '#' && head.front() != ' ' && reader_.Baddate(head);
        if (streamingbaddate_) {
            Reportbaddate(lineno, head);
        }
        return true;
    }

    void Longlinecontinues(std::string_view piece) override
    {
        longtail_->Add(piece);
        if (streamingbaddate_) {
            if (options_.Keepbaddates) {
                report_.Baddates.back().Text.append(piece);
            }
            consumer_.Baddatecontinues(piece);
        }
    }

    bool Longlineends() override
    {
        if (!report_.Layoutsettled) {
            return longlineno_ < 2 || Settlelayout();
        }
        const bool reported = streamingbaddate_;
        streamingbaddate_ = false;
        return Record(Linetext{longhead_, &longtailstorage_}, longlineno_, reported);
    }

    [[nodiscard]] std::size_t Keptlength() const override { return keptlength_; }

    // After the input ended: a file of fewer than two lines has no layout.
    void Finish()
    {
        if (!report_.Layoutsettled && !report_.Failure) {
            report_.Columns = Columnstarts{};
            report_.Failure.emplace(lines_ + 1, "the launch log has fewer than two lines");
        }
    }

private:
    bool Settlelayout()
    {
        try {
            report_.Headerrecognised = Detectcolumns(held_[0].markers, held_[1].markers, report_.Columns);
        } catch (const Loadfailure& failure) {
            report_.Failure = failure;
            return false;
        }
        report_.Layoutsettled = true;
        keptlength_ = std::max(Minimumkept, Layoutextent());
        for (std::size_t i = 0; i < held_.size(); ++i) {
            if (!Record(held_[i].Text(), i + 1, false)) {
                return false;
            }
        }
        held_ = {};
        return true;
    }

    // The farthest byte a field window of the layout reaches, with room for the reference.
    [[nodiscard]] std::size_t Layoutextent() const
    {
        const auto& slots = report_.Columns.slot;
        const int farthest = *std::max_element(slots.begin(), slots.end());
        return static_cast<std::size_t>(farthest) + 12 + Refwidth + Padding;
    }

    bool Record(const Linetext& line, std::size_t lineno, bool baddatereported)
    {
        try {
            if (!reader_.Read(line, lineno)) {
                return true;
            }
        } catch (const Loadfailure& failure) {
            // A launch line whose date did not convert is listed even when the line then stops
            // the load.
            if (!baddatereported && reader_.Lastdatebad()) {
                Reportbaddate(lineno, line.head);
            }
            report_.Failure = failure;
            return false;
        }
        if (!baddatereported && reader_.Lastdatebad()) {
            Reportbaddate(lineno, line.head);
        }
        consumer_.Take(reader_.Taken());
        ++report_.Payloadcount;
        return true;
    }

    void Reportbaddate(std::size_t lineno, std::string_view text)
    {
        ++report_.Baddatecount;
        if (options_.Keepbaddates) {
            report_.Baddates.push_back({lineno, std::string(text)});
        }
        consumer_.Baddate(lineno, text);
    }

    Recordconsumer& consumer_;
    const Readoptions& options_;
    Readreport& report_;
    Linereader reader_;
    std::size_t keptlength_ = Minimumkept;
    std::array<Heldline, 2> held_;
    std::size_t lines_ = 0;

    std::size_t longlineno_ = 0;
    std::string longhead_;
    Linetail longtailstorage_;
    Linetail* longtail_ = nullptr;
    bool streamingbaddate_ = false;
};

} // namespace

std::string Countmessage(std::size_t count)
{
    return std::to_string(count) + " Entrys (Payloads) were processed.";
}

Filesource::Filesource(const std::string& name) : name_(name == "-" ? "standard input" : name)
{
    if (name == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        own_ = fd_ >= 0;
    }
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        throw Filefailure("Cannot read file " + name_ + ": " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
        throw Filefailure("Cannot read file " + name_ + ": " + std::strerror(EISDIR));
    }
    regular_ = S_ISREG(info.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
}

Filesource::~Filesource()
{
    if (own_) {
        ::close(fd_);
    }
}

std::size_t Filesource::Read(std::span<char> buffer)
{
    for (;;) {
        Throwifstopped();
        if (!regular_) {
            // A pipe or a terminal may send nothing for long: the wait looks at a stop request
            // every fifth of a second.
            pollfd ready{fd_, POLLIN, 0};
            const int polled = ::poll(&ready, 1, 200);
            if (polled == 0 || (polled < 0 && errno == EINTR)) {
                continue;
            }
        }
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            throw Filefailure("Cannot read file " + name_ + ": " + std::strerror(errno));
        }
    }
}

std::size_t Textsource::Read(std::span<char> buffer)
{
    const std::size_t count = std::min(buffer.size(), text_.size());
    std::memcpy(buffer.data(), text_.data(), count);
    text_.remove_prefix(count);
    return count;
}

std::string_view Downloadedtext(std::string_view body) noexcept
{
    return Uptonul(body);
}

Textsource Downloadedlog(std::string_view body) noexcept
{
    return Textsource(Downloadedtext(body));
}

Readreport Readlaunchlog(Logsource& source, Recordconsumer& consumer, const Readoptions& options)
{
    Readreport report;
    Pass pass(consumer, options, report);
    Linefeeder feeder(source, consumer, report.Bytesread);
    feeder.Run(pass);
    pass.Finish();
    return report;
}

std::string Zeropad(std::string_view text, std::size_t width)
{
    std::string padded(width, '0');
    Putzeropadded(padded.data(), text, width);
    return padded;
}

std::string Removestars(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '*') {
            result += c;
        }
    }
    return result;
}

std::string Normalizedate(std::string_view text)
{
    char normalized[10];
    return Normalizeddate(text, normalized) ? std::string(normalized, sizeof normalized) : std::string(12, ' ');
}

std::string Normalizetime(std::string_view text)
{
    char time[5];
    Normalizedtime(text, static_cast<int>(std::min<std::size_t>(text.size(), 4)), time);
    return {time, sizeof time};
}

bool Convertdate(std::string_view text, double& datecode) noexcept
{
    const std::size_t dot1 = text.find('.');
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || text.find('.', dot2 + 1) != std::string_view::npos) {
        return false;
    }
    const std::string_view dayt = text.substr(0, dot1);
    const std::string_view montht = text.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string_view yeart = text.substr(dot2 + 1);
    if (!Isdigits(dayt) || !Isdigits(montht) || !Isdigits(yeart)) {
        return false;
    }
    const int day = Parsesmall(dayt);
    const int month = Parsesmall(montht);
    const int year = Parsesmall(yeart);
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > Daysinmonth(year, month)) {
        return false;
    }
    datecode = static_cast<double>(Daysfromcivil(year, month, day) - Daysfromcivil(1899, 12, 30));
    return true;
}

} // namespace skyledger
