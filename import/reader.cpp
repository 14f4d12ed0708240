#include "reader.h"

#include "common/textfile.h"

#include <array>
#include <exception>
#include <limits>
#include <vector>

namespace skyledger {

namespace {

constexpr std::size_t Padding = 74;  // spaces a line is extended by before it is cut

constexpr std::array<std::string_view, 12> Monthnames{
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

char Lowercase(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The window of the padded line at `start`, `width` wide, with the spaces beyond the end of the
// line filled in. Only the time needs them: every other window is trimmed.
std::string Paddedwindow(std::string_view line, int start, int width)
{
    std::string window(Window(line, start, width));
    if (width > 0) {
        window.resize(static_cast<std::size_t>(width), ' ');
    }
    return window;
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
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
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

// Everything one line needs besides the line itself.
struct Linereader {
    const Columnstarts& columns;
    Satzarray& store;
    std::vector<std::string_view>& errorlist;

    int c(int slot) const { return columns(slot); }

    // Reads the line with 1-based number `lineno` into record n. Throws Loadfailure.
    void Read(std::string_view line, std::size_t lineno, std::size_t n) const
    {
        // A record is zeroed right before it is filled, while it is in the cache anyway; the room
        // for it was made at the start of the load. A line that fails leaves it to be cut off.
        Satz& record = store.emplace_back();
        const Satz* previous = n > 0 ? &store[n - 1] : nullptr;
        const auto needprevious = [&](std::string_view what) {
            if (previous == nullptr) {
                throw Loadfailure(lineno, std::string(what));
            }
        };

        if (line.front() == ' ') {
            needprevious("a continuation line comes before any launch line");
            record.LaunchDate = previous->LaunchDate;
            record.LaunchTime = previous->LaunchTime;
            record.Success = previous->Success;
            record.DateCode = previous->DateCode;
        } else {
            record.LaunchDate.assign(Normalizedate(Window(line, c(2), 11)));
            if (!Convertdate(record.LaunchDate.view(), record.DateCode)) {
                errorlist.push_back(line);
            }
            record.LaunchTime.assign(Normalizetime(Paddedwindow(line, c(2) + 12, c(3) - c(2) - 12)));
        }

        // Without a flag column the line cannot be read; said before the launch fields, which are
        // blank then too, so the message names the real cause.
        if (c(10) == 0) {
            throw Loadfailure(lineno, "the success flag has no column (the header line has fewer than 10 markers)");
        }

        record.Launchid.assign(Fieldtext(line, c(1), c(2) - c(1)));
        record.Cospar.assignfield(Fieldtext(line, c(3), c(4) - c(3)));
        record.Payload.assignfield(Fieldtext(line, c(4), c(5) - c(4)));
        record.Originalname.assignfield(Fieldtext(line, c(5), c(6) - c(5)));
        record.Satcat.assignfield(Fieldtext(line, c(6), c(7) - c(6)));

        if (const auto vehicle = Fieldtext(line, c(7), c(8) - c(7)); !vehicle.empty()) {
            record.LaunchVehicle.assignfield(vehicle);
        } else {
            needprevious("the launch vehicle is blank and no line before it gives one");
            Assignwithoutstars(record.LaunchVehicle, previous->LaunchVehicle.view());
        }
        if (const auto number = Fieldtext(line, c(8), c(9) - c(8)); !number.empty()) {
            record.Launchnumber.assignfield(number);
        } else {
            needprevious("the launch number is blank and no line before it gives one");
            Assignwithoutstars(record.Launchnumber, previous->Launchnumber.view());
        }
        if (const auto site = Fieldtext(line, c(9), c(10) - c(9)); !site.empty()) {
            record.Launchsite.assignfield(site);
        } else {
            needprevious("the launch site is blank and no line before it gives one");
            record.Launchsite = previous->Launchsite;
        }
        const auto paddedlength = static_cast<long long>(line.size() + Padding);
        const auto refwidth = paddedlength - c(11) + 1;
        const int refwidthint = static_cast<int>(std::min<long long>(refwidth, std::numeric_limits<int>::max()));
        if (const auto ref = Fieldtext(line, c(11), refwidthint); !ref.empty()) {
            record.Ref.assignfield(ref);
        } else {
            needprevious("the reference is blank and no line before it gives one");
            record.Ref = previous->Ref;
        }

        const auto flagindex = static_cast<std::size_t>(c(10) - 1);
        const char flag = flagindex < line.size() ? line[flagindex] : ' ';
        if (flag == 'S') {
            record.Success = true;
        } else if (flag == 'F') {
            record.Success = false;
        }
    }
};

bool Isblankline(std::string_view line) noexcept
{
    for (char c : line) {
        if (!Isblankchar(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string Countmessage(std::size_t count)
{
    return std::to_string(count) + " Entrys (Payloads) were processed.";
}

void Readpayloads(Lines lines, bool report, Importstate& state, Reporter& reporter,
                  const std::filesystem::path& errorsfile)
{
    Satzarray& store = state.Payloadstore;
    std::vector<std::string_view> errorlist;

    // Room for one record per line is made once; every record starts zeroed, so nothing of an
    // earlier load shows through.
    store.clear();
    store.reserve(lines.size());
    try {
        if (!Detectcolumns(lines, state.Columns)) {
            reporter.Showmessage(Messagekind::Error, Wrongformatmessage);
        }
    } catch (...) {
        store.clear();
        throw;
    }

    const Linereader reader{state.Columns, store, errorlist};
    std::size_t n = 0;
    std::exception_ptr stopped;
    try {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            if ((!line.empty() && line.front() == '#') || Isblankline(line)) {
                continue;  // header lines and blank lines are not records
            }
            reader.Read(line, i + 1, n);
            ++n;
        }
    } catch (...) {
        stopped = std::current_exception();
    }

    store.resize(n);
    if (!errorlist.empty()) {
        Writefileatomically(errorsfile, Joinlines(errorlist));
    }
    if (report) {
        reporter.Showmessage(Messagekind::Information, Countmessage(n));
    }
    if (stopped) {
        std::rethrow_exception(stopped);
    }
}

std::string Zeropad(std::string_view text, std::size_t width)
{
    std::string padded = "0000";
    padded += text;
    return padded.substr(padded.size() - width);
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
    const std::string_view t = Trim(text);
    const std::size_t p1 = t.find(' ');
    const std::size_t p2 = t.rfind(' ');
    if (p1 == std::string_view::npos || p1 == p2) {
        return std::string(12, ' ');
    }
    const std::string_view year = t.substr(0, p1);
    std::string month(t.substr(p1 + 1, p2 - p1 - 1));
    for (char& c : month) {
        c = Lowercase(c);
    }
    month = std::string(Trim(month));
    const std::string_view day = t.substr(p2 + 1);
    for (std::size_t k = 0; k < Monthnames.size(); ++k) {
        if (month == Monthnames[k]) {
            month = std::to_string(k + 1);
            break;
        }
    }
    return Zeropad(day, 2) + "." + Zeropad(month, 2) + "." + Zeropad(year, 4);
}

std::string Normalizetime(std::string_view text)
{
    std::string u(text.substr(0, 4));
    u += "0000";
    return u.substr(0, 2) + ":" + u.substr(2, 2);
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
