// skyledger-genlog N [seed]: writes a synthetic launch log of N lines in the published layout
// to standard output. The same N and seed always give the same bytes.
//
// Layout: two "#" header lines (titles, then the markers at columns 1, 14, 35, 56, 87, 113, 122,
// 145, 161, 194, 199), then launch lines that fill every column and continuation lines that end
// right after the catalogue column (118 characters), as in the published file. Names vary and
// include quotes, backslashes, semicolons and 8-bit characters; a few launch dates do not
// convert. Lines average about 160 bytes, so a million lines make about 160 MB.

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Start columns (1-based) of the published layout.
constexpr int Colcospar = 35;
constexpr int Colpayload = 56;
constexpr int Colorigname = 87;
constexpr int Colsatcat = 113;
constexpr int Colvehicle = 122;
constexpr int Colnumber = 145;
constexpr int Colsite = 161;
constexpr int Colflag = 194;
constexpr int Colref = 199;
constexpr int Continuationlength = 118;

// splitmix64: small, fast, and the same sequence on every platform (the standard
// distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() noexcept
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    /// A number in [0, bound).
    unsigned below(unsigned bound) noexcept { return static_cast<unsigned>(next() % bound); }

    /// True with a chance of `percent` in 100.
    bool chance(unsigned percent) noexcept { return below(100) < percent; }

    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) noexcept
    {
        return items[below(static_cast<unsigned>(N))];
    }

private:
    std::uint64_t state_;
};

using namespace std::string_view_literals;

constexpr std::array Namestems{
    "Kestrel"sv, "Aurora"sv, "Heron"sv, "Lantern"sv, "Meridian"sv, "Sparrow"sv, "Pelican"sv,
    "Stork Nav"sv, "Gull"sv, "Osprey"sv, "Beacon"sv, "Relay"sv, "Cube Swarm"sv, "Comsat"sv,
    "Weather"sv, "Probe"sv, "Albatross"sv, "Finch"sv, "Plover"sv, "Wren"sv, "Magpie"sv,
    "Condor"sv, "Ibis"sv, "Kite Sat"sv, "Tiny Cube"sv, "Survey"sv, "Geodesy"sv, "Polar Scout"sv};
constexpr std::array Oddnames{
    "Kid's Sat"sv, "O'Neill's Relay"sv, "Venus (Ven{\\mu}s)"sv, "Pr{\\o}be Delta"sv,
    "Path C:\\sat\\"sv, "A; B"sv, "x'); DROP TABLE rocket; --"sv, "Caf\xe9 Sat"sv,
    "M\xfcller Ionosonde"sv, "\xc5ngstr\xf6m"sv, "Debris ''twin''"sv, "Trailing\\"sv};
constexpr std::array Orignames{
    ""sv, ""sv, ""sv, "Pustelga"sv, "Zyablik"sv, "Chaika"sv, "Fonar'"sv, "Estrela"sv,
    "Ves{\\tau}a"sv, "Hirondelle"sv, "Golondrina"sv};
constexpr std::array Vehicles{
    "Aster*"sv, "Aster Heavy"sv, "Corvid-1"sv, "Corvid-2*"sv, "Corvid-4**"sv, "Tern 3B"sv,
    "Tern 5G"sv, "Albatross SRB"sv, "Kite-1"sv, "Kite-2"sv, "Harrier 9"sv, "Harrier Heavy"sv,
    "Lumen 5"sv, "Titanus"sv, "Mustang I"sv};
constexpr std::array Sites{
    "Northfield Range LC-1"sv, "Northfield Range LC-2"sv, "Coastal Test Site 3"sv,
    "Inland Plateau LC-5"sv, "Sea Platform Odyssey"sv, "Equatorial Launch Centre Pad 2"sv,
    "Eastern Cape Complex 39A"sv, "Island Spaceport"sv, "Atoll Test Range"sv,
    "Gulf Coast Site"sv};
constexpr std::array Refs{
    "Hale61"sv, "Orb Rev 12"sv, "NSSDC 65-1"sv, "ITU 78-114"sv, "Press Kit 81"sv,
    "Cubesat DB"sv, "Company PR"sv, "Agency Kit"sv, "Board Rep 86"sv, "Errata"sv,
    "Notes \\ errata"sv, "Ref; see PR"sv};
constexpr std::array Months{
    "Jan"sv, "Feb"sv, "Mar"sv, "Apr"sv, "May"sv, "Jun"sv, "Jul"sv, "Aug"sv, "Sep"sv, "Oct"sv,
    "Nov"sv, "Dec"sv};

/// Builds one line at a time in a reused buffer, placing texts at 1-based columns.
class Linebuilder {
public:
    void start() { line_.clear(); }

    /// Places `text` at `column`, cut so that at least one blank stays before `nextcolumn`
    /// (a field that filled its window would run into the next field's start).
    void place(int column, std::string_view text, int nextcolumn = 0)
    {
        padto(column);
        if (nextcolumn > column) {
            const auto room = static_cast<std::size_t>(nextcolumn - column - 1);
            if (text.size() > room) {
                text = text.substr(0, room);
            }
        }
        line_.append(text);
    }

    void padto(int column)
    {
        const auto length = static_cast<std::size_t>(column - 1);
        if (line_.size() < length) {
            line_.append(length - line_.size(), ' ');
        }
    }

    std::string& text() { return line_; }

private:
    std::string line_;
};

void appendnumber(std::string& out, unsigned value, int width)
{
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    for (auto n = end - digits; n < width; ++n) {
        out.push_back('0');
    }
    out.append(digits, end);
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    void headers(std::string& out)
    {
        out.append("#Launch Tag  Launch Date (UTC)    COSPAR               PL Name"
                   "                        Orig PL Name              SATCAT   LV Type"
                   "                LV S/N          Site"
                   "                             Suc  Ref\n");
        constexpr std::array markers{1, 14, 35, 56, 87, 113, 122, 145, 161, 194, 199};
        builder_.start();
        for (int column : markers) {
            builder_.place(column, "#");
        }
        out.append(builder_.text()).push_back('\n');
    }

    /// Appends one data line: a launch line when no payloads of the current launch are left,
    /// else one of its continuation lines.
    void line(std::string& out, std::uint64_t index, std::uint64_t total)
    {
        if (payloadsleft_ == 0) {
            launch(out, index, total);
        } else {
            continuation(out);
        }
    }

private:
    void launch(std::string& out, std::uint64_t index, std::uint64_t total)
    {
        // Years run from 1957 to 2025 through the file, so the log reads in date order.
        const auto year = 1957 + static_cast<unsigned>(index * 69 / (total + 1));
        if (year != year_) {
            year_ = year;
            launchinyear_ = 0;
        }
        ++launchinyear_;
        payloadletter_ = 0;
        payloadsleft_ = extrapayloads();

        launchid_.clear();
        appendnumber(launchid_, year_, 4);
        launchid_.push_back('-');
        appendnumber(launchid_, launchinyear_ % 100000, 3);
        vehicle_ = random_.pick(Vehicles);
        site_ = random_.pick(Sites);

        builder_.start();
        builder_.place(1, launchid_, 14);
        builder_.place(14, date());
        builder_.place(26, time());
        payloadfields();
        builder_.place(Colvehicle, vehicle_, Colnumber);
        number_.clear();
        number_.append(vehicle_.substr(0, 2));
        number_.push_back('-');
        appendnumber(number_, random_.below(400) + 1, 1);
        builder_.place(Colnumber, number_, Colsite);
        builder_.place(Colsite, site_, Colflag);
        builder_.place(Colflag, random_.chance(92) ? "S" : "F");
        builder_.place(Colref, random_.pick(Refs));
        out.append(builder_.text()).push_back('\n');
    }

    void continuation(std::string& out)
    {
        --payloadsleft_;
        builder_.start();
        payloadfields();
        if (random_.chance(5)) {
            // A continuation line that carries its own flag and reference.
            builder_.place(Colflag, random_.chance(50) ? "S" : "F");
            builder_.place(Colref, random_.pick(Refs));
        } else {
            builder_.padto(Continuationlength + 1);
        }
        out.append(builder_.text()).push_back('\n');
    }

    /// Continuation lines after a launch line: most launches carry one payload, a few many.
    unsigned extrapayloads()
    {
        const auto roll = random_.below(100);
        if (roll < 52) return 0;
        if (roll < 72) return 1;
        if (roll < 86) return 2;
        if (roll < 94) return 3;
        if (roll < 98) return 6;
        return 12;
    }

    std::string_view date()
    {
        text_.clear();
        appendnumber(text_, year_, 4);
        text_.push_back(' ');
        if (random_.below(10000) == 0) {
            text_.append("Feb 30");  // not a calendar date: goes to the error list
            return text_;
        }
        text_.append(random_.pick(Months));
        const auto day = random_.below(28) + 1;
        text_.append(day < 10 ? "  " : " ");
        appendnumber(text_, day, 1);
        return text_;
    }

    std::string_view time()
    {
        text_.clear();
        if (random_.chance(3)) {
            return text_;  // time unknown: a blank window
        }
        appendnumber(text_, random_.below(24), 2);
        appendnumber(text_, random_.below(60), 2);
        if (random_.chance(80)) {
            text_.push_back(':');
            appendnumber(text_, random_.below(60), 2);
        }
        return text_;
    }

    void payloadfields()
    {
        text_.clear();
        text_.append(launchid_);
        appendletters(text_, payloadletter_++);
        builder_.place(Colcospar, text_, Colpayload);

        text_.clear();
        if (random_.chance(3)) {
            text_.append(random_.pick(Oddnames));
        } else {
            text_.append(random_.pick(Namestems));
            text_.push_back(' ');
            appendnumber(text_, random_.below(300) + 1, 1);
        }
        builder_.place(Colpayload, text_, Colorigname);
        builder_.place(Colorigname, random_.pick(Orignames), Colsatcat);

        text_.assign("S");
        appendnumber(text_, ++satcat_ % 100000, 5);
        builder_.place(Colsatcat, text_, Colvehicle);
    }

    /// A, B, ..., Z, AA, AB, ... for the payloads of one launch.
    static void appendletters(std::string& out, unsigned index)
    {
        if (index >= 26) {
            appendletters(out, index / 26 - 1);
        }
        out.push_back(static_cast<char>('A' + index % 26));
    }

    Random random_;
    Linebuilder builder_;
    std::string launchid_;
    std::string number_;
    std::string text_;
    std::string_view vehicle_;
    std::string_view site_;
    unsigned year_ = 0;
    unsigned launchinyear_ = 0;
    unsigned payloadletter_ = 0;
    unsigned payloadsleft_ = 0;
    unsigned satcat_ = 0;
};

bool parsenumber(std::string_view text, std::uint64_t& value)
{
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end && !text.empty();
}

int usage()
{
    std::cerr << "usage: skyledger-genlog N [seed]\n"
                 "  writes N lines (two header lines included) of a synthetic launch log\n"
                 "  to standard output; the same N and seed give the same file\n";
    return 2;
}

bool flush(std::string& buffer)
{
    const bool written = std::fwrite(buffer.data(), 1, buffer.size(), stdout) == buffer.size();
    buffer.clear();
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t lines = 0;
    std::uint64_t seed = 1;
    if (argc < 2 || argc > 3 || !parsenumber(argv[1], lines) ||
        (argc == 3 && !parsenumber(argv[2], seed))) {
        return usage();
    }

    Generator generator(seed);
    std::string buffer;
    buffer.reserve(1 << 20);
    generator.headers(buffer);
    if (lines < 2) {
        buffer.resize(lines == 0 ? 0 : buffer.find('\n') + 1);
    }
    bool written = true;
    for (std::uint64_t i = 2; written && i < lines; ++i) {
        generator.line(buffer, i - 2, lines - 2);
        if (buffer.size() >= (1 << 20) - 512) {
            written = flush(buffer);
        }
    }
    if (!written || !flush(buffer) || std::fflush(stdout) != 0) {
        std::perror("skyledger-genlog: cannot write the log");
        return 1;
    }
    return 0;
}
