#include "sqlscript.h"

#include "import/launchlog.h"


#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace skyledger {

namespace {

constexpr std::string_view Crlf = "\r\n";

// The most one record can add to the script: a rocket and a payloads entry whose every text is
// full and made of characters that are doubled.
constexpr std::size_t Maxrecordbytes = 2 * (12 + 5 + 20 + 16 + 21 + 15 + 30 + 25 + 28 + 94) + 256;

void Appendnumber(std::string& out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A table definition: header, one line per column, the fixed closing lines, ");". One entry.
std::string Tabledefinition(std::string_view header,
                            std::initializer_list<std::pair<std::size_t, std::string_view>> columns,
                            std::initializer_list<std::string_view> fixedlines)
{
    std::string entry(header);
    for (const auto& [name, type] : columns) {
        entry += Crlf;
        entry += "  ";
        entry += Columnnames[name];
        entry += type;
    }
    for (const auto line : fixedlines) {
        entry += Crlf;
        entry += line;
    }
    entry += Crlf;
    entry += ");";
    return entry;
}

// Civil date of a day count from 1 January 1970.
void Civilfromdays(long long z, long long& year, unsigned& month, unsigned& day) noexcept
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

void Appendpadded(std::string& out, long long value, int width)
{
    if (value < 0) {
        out += '-';
        value = -value;
    }
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    for (auto length = result.ptr - digits; length < width; ++length) {
        out += '0';
    }
    out.append(digits, result.ptr);
}

void Appenddatecode(std::string& out, double datecode)
{
    constexpr long long Epochoffset = 25569;  // days from 30 December 1899 to 1 January 1970
    constexpr double Limit = 1e9;              // far beyond year 9999; keeps the arithmetic in range
    const double whole = std::isfinite(datecode) ? std::floor(std::fmax(-Limit, std::fmin(Limit, datecode))) : 0;
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    Civilfromdays(static_cast<long long>(whole) - Epochoffset, year, month, day);
    Appendpadded(out, year, 4);
    out += '.';
    Appendpadded(out, month, 2);
    out += '.';
    Appendpadded(out, day, 2);
}

// The launch time as the rocket row writes it: trimmed, and "00:00" for a blank time.
std::string_view Timetext(std::string_view launchtime) noexcept
{
    const std::string_view t = Trim(launchtime);
    return t == ":" ? std::string_view("00:00") : t;
}

void Appendrocketentry(Sqllist& list, const Satz& record, Sqldialect dialect, long long launch)
{
    std::string& out = list.beginentry();
    out += "INSERT INTO rocket VALUES (";
    Appendsqlvalue(out, record.Launchid.view(), dialect);
    out += ",'";
    Appenddatecode(out, record.DateCode);
    out += "',";
    Appendsqlvalue(out, Timetext(record.LaunchTime.view()), dialect);
    out += ',';
    Appendsqlvalue(out, record.LaunchVehicle.view(), dialect);
    out += ',';
    Appendsqlvalue(out, record.Launchnumber.view(), dialect);
    out += ',';
    Appendsqlvalue(out, record.Launchsite.view(), dialect);
    out += ',';
    out += record.Success ? '1' : '0';
    out += ',';
    Appendnumber(out, launch);
    out += ");";
    list.endentry();
}

void Appendpayloadentry(Sqllist& list, const Satz& record, Sqldialect dialect, long long index, long long launch)
{
    std::string& out = list.beginentry();
    out += "INSERT INTO payloads VALUES (";
    Appendsqlvalue(out, record.Cospar.view(), dialect);
    out += ',';
    Appendsqlvalue(out, record.Payload.view(), dialect);
    out += ',';
    Appendsqlvalue(out, record.Originalname.view(), dialect);
    out += ',';
    Appendsqlvalue(out, record.Satcat.view(), dialect);
    out += ',';
    Appendsqlvalue(out, record.Ref.view(), dialect);
    out += ',';
    Appendnumber(out, index);
    out += ',';
    Appendnumber(out, launch);
    out += ");";
    list.endentry();
}

bool Startslaunch(const Satz& record) noexcept
{
    for (char c : record.Launchid.view()) {
        if (!Isblankchar(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

void Sqllist::clear() noexcept
{
    text_.clear();
    ends_.clear();
}

void Sqllist::append(std::string_view entry)
{
    text_ += entry;
    endentry();
}

void Sqllist::endentry()
{
    text_ += Crlf;
    ends_.push_back(text_.size());
}

std::string_view Sqllist::operator[](std::size_t index) const
{
    const std::size_t end = ends_.at(index);
    const std::size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(start, end - start - Crlf.size());
}

void Sqllist::reserve(std::size_t bytes, std::size_t entries)
{
    text_.reserve(bytes);
    ends_.reserve(entries);
}

void Databasegroup(Sqllist& list, Sqldialect dialect)
{
    if (dialect == MySQL) {
        list.append("Drop Database if exists Skyledger;");
        list.append("Create Database Skyledger;");
        list.append("Use Skyledger;");
    } else if (dialect == MSSQL) {
        list.append("IF not exists(SELECT * FROM sys.databases WHERE name = 'Skyledger')");
        list.append("CREATE DATABASE Skyledger;");
        list.append("GO");
        list.append("Use Skyledger;");
    }
}

void Droptables(Sqllist& list, Sqldialect dialect)
{
    if (dialect == MSSQL) {
        list.append("IF exists(SELECT * FROM sys.tables WHERE name = 'payloads')");
        list.append("DROP TABLE payloads");
        list.append("GO");
        list.append("IF exists(SELECT * FROM sys.tables WHERE name = 'rocket')");
        list.append("DROP TABLE rocket");
        list.append("GO");
    } else {
        list.append("DROP TABLE if exists payloads;");
        list.append("DROP TABLE if exists rocket;");
    }
}

void Createtables(Sqllist& list, Sqldialect dialect)
{
    // SQL Server knows no "IF NOT EXISTS" here; both tables were dropped just before.
    const bool mssql = dialect == MSSQL;
    list.append(Tabledefinition(mssql ? "CREATE TABLE rocket (" : "CREATE TABLE IF NOT EXISTS rocket (",
                                {{0, " VarChar(12) NOT NULL,"},
                                 {1, " Date NOT NULL,"},
                                 {2, " time NOT NULL,"},
                                 {7, " VarChar(20) NOT NULL,"},
                                 {8, " VarChar(16) NOT NULL,"},
                                 {9, " VarChar(21) NOT NULL,"},
                                 {12, " Bit NOT NULL,"}},
                                {"  Lid integer primary key"}));
    list.append(Tabledefinition(mssql ? "CREATE TABLE payloads (" : "CREATE TABLE IF NOT EXISTS payloads (",
                                {{3, " VarChar(15) NOT NULL,"},
                                 {4, " VarChar(30) NOT NULL,"},
                                 {5, " VarChar(25) NOT NULL,"},
                                 {6, " VarChar(28) NOT NULL,"},
                                 {10, " VarChar(94) NOT NULL,"}},
                                {"  pid integer primary key,", "  lid integer NOT NULL,",
                                 "  foreign key (lid) references rocket(lid)"}));
}

void Starttransaction(Sqllist& list, Sqldialect dialect)
{
    switch (dialect) {
    case SQLite:
        list.append("begin;");
        break;
    case MSSQL:
        list.append("BEGIN TRANSACTION;");
        break;
    default:
        list.append("START TRANSACTION;");
        break;
    }
}

void Commitandindex(Sqllist& list)
{
    list.append("COMMIT;");
    list.append(std::string("CREATE INDEX rockindex ON rocket (").append(Columnnames[7]).append(");"));
    list.append(std::string("CREATE INDEX payloadindex ON payloads (").append(Columnnames[4]).append(");"));
    list.append(std::string("CREATE INDEX alternatenameindex ON payloads (").append(Columnnames[5]).append(");"));
}

void Insertrows(Sqllist& list, const Satzarray& store, Sqldialect dialect)
{
    Starttransaction(list, dialect);
    long long launch = 0;
    for (std::size_t index = 0; index < store.size(); ++index) {
        const Satz& record = store[index];
        if (Startslaunch(record)) {
            ++launch;
            Appendrocketentry(list, record, dialect, launch);
        }
        Appendpayloadentry(list, record, dialect, static_cast<long long>(index), launch);
    }
    Commitandindex(list);
}

void Appendsqlvalue(std::string& out, std::string_view text, Sqldialect dialect)
{
    // Trimming comes after the empty test: an empty text gives '-', a text of blanks ''.
    if (text.empty()) {
        out += "'-'";
        return;
    }
    text = Trim(text);
    // Most texts hold nothing to escape and are copied in one piece. A NUL is left out: SQL
    // tools end the statement at it, and the rest of the line would be read as SQL.
    const bool escapebackslash = dialect == MySQL;
    const bool plain = std::memchr(text.data(), '\'', text.size()) == nullptr &&
                       std::memchr(text.data(), '\0', text.size()) == nullptr &&
                       !(escapebackslash && std::memchr(text.data(), '\\', text.size()) != nullptr);
    out += '\'';
    if (plain) {
        out += text;
    } else {
        for (char c : text) {
            if (c == '\0') {
                continue;
            }
            if (c == '\'' || (escapebackslash && c == '\\')) {
                out += c;
            }
            out += c;
        }
    }
    out += '\'';
}

std::string Sqlvalue(std::string_view text, Sqldialect dialect)
{
    std::string value;
    Appendsqlvalue(value, text, dialect);
    return value;
}

std::string Formatdatecode(double datecode)
{
    std::string text;
    Appenddatecode(text, datecode);
    return text;
}

const Sqllist& Makesql(Sqllist& list, const Satzarray& store, Sqldialect dialect)
{
    list.clear();
    // One reservation for the largest script the store can give spares the copies of a growing
    // buffer; pages that are never written take no memory.
    list.reserve(store.size() * Maxrecordbytes + 4096, store.size() * 2 + 32);
    Databasegroup(list, dialect);
    Droptables(list, dialect);
    Createtables(list, dialect);
    Insertrows(list, store, dialect);
    return list;
}

} // namespace skyledger
