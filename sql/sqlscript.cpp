#include "sqlscript.h"

#include "common/strings.h"
#include "common/utf8.h"
#include "import/launchlog.h"
#include "sql/rowvalues.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace skyledger {

namespace {

constexpr std::string_view Crlf = "\r\n";

// The buffer is handed to the sink once it holds this much.
constexpr std::size_t Flushsize = std::size_t{1} << 20;

void Appendnumber(std::string& out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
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

// Appends `text` between quotes, every quote doubled (and every backslash where the dialect
// escapes it), NUL characters left out.
void Appendquoted(std::string& out, std::string_view text, bool escapebackslash)
{
    out += '\'';
    // Most texts hold nothing to escape and are copied in one piece.
    std::size_t plain = 0;
    while (plain < text.size()) {
        const char c = text[plain];
        if (c == '\'' || c == '\0' || (escapebackslash && c == '\\')) {
            break;
        }
        ++plain;
    }
    out.append(text.substr(0, plain));
    for (char c : text.substr(plain)) {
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
    return t == ":" ? std::string_view("00:00") : t;
}

std::string Formatdatecode(double datecode)
{
    std::string text;
    Appenddatecode(text, datecode);
    return text;
}

void Appendsqlvalue(std::string& out, std::string_view stored, Sqldialect dialect)
{
    Appendquoted(out, Columntext(stored), Traits(dialect).escapesbackslash);
}

std::string Sqlvalue(std::string_view stored, Sqldialect dialect)
{
    std::string value;
    Appendsqlvalue(value, stored, dialect);
    return value;
}

void Scriptfile::Write(std::string_view bytes)
{
    if (failure_) {
        return;
    }
    try {
        if (!file_) {
            file_.emplace(output_.empty() || output_ == "-" ? Atomicfile::Standardoutput() : Atomicfile(output_));
        }
        file_->Write(bytes);
    } catch (const Filefailure& failure) {
        failure_ = failure;
    }
}

void Scriptfile::Commit()
{
    Write({});
    if (failure_) {
        throw *failure_;
    }
    file_->Commit();
}

Scriptwriter::Scriptwriter(Sqldialect dialect, Bytesink& sink) : traits_(Traits(dialect)), sink_(sink)
{
    // Characters take up to three bytes where the log's bytes took one.
    buffer_.reserve(Flushsize + (traits_.utf8text ? 3 : 1) * Maxrecordbytes);
    if (traits_.utf8text) {
        values_ = std::make_unique<Rowvalues>();
    }
}

Scriptwriter::~Scriptwriter() = default;

void Scriptwriter::Line(std::string_view text)
{
    buffer_ += text;
    Endline();
}

void Scriptwriter::Endline()
{
    buffer_ += Crlf;
}

std::string Tabledefinition(Sqldialect dialect, Table table, std::string_view suffix, bool foreignkey)
{
    const Dialecttraits& traits = Traits(dialect);
    std::string text(traits.createtable);
    text += Tablename(table);
    text += suffix;
    text += " (";
    for (const Column& column : Columns) {
        if (column.table != table || column.source == Source::Launchkey || column.source == Source::Recordindex) {
            continue;
        }
        text += Crlf;
        text += "  ";
        text += column.name;
        text += ' ';
        text += Typetext(column.type, traits);
        if (column.type == Sqltype::Varchar) {
            text += '(';
            Appendnumber(text, static_cast<long long>(Width(column.field)));
            text += ')';
        }
        text += " NOT NULL,";
    }
    text += Crlf;
    if (table == Table::Rocket) {
        text += "  Lid integer primary key";
    } else {
        text += "  pid integer primary key,";
        text += Crlf;
        text += foreignkey ? "  lid integer NOT NULL," : "  lid integer NOT NULL";
        if (foreignkey) {
            text += Crlf;
            text += "  foreign key (lid) references rocket";
            text += suffix;
            text += "(lid)";
        }
    }
    text += Crlf;
    text += ')';
    return text;
}

void Scriptwriter::Begin()
{
    for (const std::string_view line : traits_.databasegroup) {
        Line(line);
    }
    if (traits_.transactionaldefinitions) {
        Line(traits_.starttransaction);
    }
    for (const std::string_view line : traits_.droptables) {
        Line(line);
    }
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        buffer_ += Tabledefinition(traits_.dialect, table);
        Line(";");
    }
    if (!traits_.transactionaldefinitions) {
        Line(traits_.starttransaction);
    }
}

void Scriptwriter::Take(const Satz& record)
{
    const Rownumbers numbers = rows_.Next(record);
    if (values_) {
        Takecharacters(numbers, record);
        return;
    }
    const Sqldialect dialect = traits_.dialect;
    if (numbers.startslaunch) {
        buffer_ += "INSERT INTO rocket VALUES (";
        Appendsqlvalue(buffer_, record.Launchid.view(), dialect);
        buffer_ += ",'";
        Appenddatecode(buffer_, record.DateCode);
        buffer_ += "',";
        Appendsqlvalue(buffer_, Timetext(record.LaunchTime.view()), dialect);
        buffer_ += ',';
        Appendsqlvalue(buffer_, record.LaunchVehicle.view(), dialect);
        buffer_ += ',';
        Appendsqlvalue(buffer_, record.Launchnumber.view(), dialect);
        buffer_ += ',';
        Appendsqlvalue(buffer_, record.Launchsite.view(), dialect);
        buffer_ += record.Success ? ",1," : ",0,";
        Appendnumber(buffer_, numbers.launch);
        buffer_ += ");";
        Endline();
    }
    buffer_ += "INSERT INTO payloads VALUES (";
    Appendsqlvalue(buffer_, record.Cospar.view(), dialect);
    buffer_ += ',';
    Appendsqlvalue(buffer_, record.Payload.view(), dialect);
    buffer_ += ',';
    Appendsqlvalue(buffer_, record.Originalname.view(), dialect);
    buffer_ += ',';
    Appendsqlvalue(buffer_, record.Satcat.view(), dialect);
    buffer_ += ',';
    Appendsqlvalue(buffer_, record.Ref.view(), dialect);
    buffer_ += ',';
    Appendnumber(buffer_, numbers.index);
    buffer_ += ',';
    Appendnumber(buffer_, numbers.launch);
    buffer_ += ");";
    Endline();
    Flushwhenfull();
}

void Scriptwriter::Takecharacters(const Rownumbers& numbers, const Satz& record)
{
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        if (table == Table::Rocket && !numbers.startslaunch) {
            continue;
        }
        buffer_ += "INSERT INTO ";
        buffer_ += Tablename(table);
        buffer_ += " VALUES (";
        bool first = true;
        for (const Value& value : values_->Row(table, record, numbers)) {
            if (!first) {
                buffer_ += ',';
            }
            first = false;
            if (value.column->source == Source::Flag) {
                buffer_ += value.integer != 0 ? traits_.truevalue : traits_.falsevalue;
            } else if (value.isinteger) {
                Appendnumber(buffer_, value.integer);
            } else {
                characters_.clear();
                Appendutf8(characters_, value.text, value.filled);
                Appendquoted(buffer_, characters_, traits_.escapesbackslash);
            }
        }
        buffer_ += ");";
        Endline();
    }
    Flushwhenfull();
}

void Scriptwriter::End()
{
    if (!traits_.transactionaldefinitions) {
        Line("COMMIT;");
    }
    for (const Index& index : Indexes) {
        buffer_ += "CREATE INDEX ";
        buffer_ += index.name;
        buffer_ += " ON ";
        buffer_ += Tablename(index.table);
        buffer_ += " (";
        buffer_ += Info(index.field).name;
        Line(");");
    }
    if (traits_.transactionaldefinitions) {
        Line("COMMIT;");
    }
    Flush();
}

void Scriptwriter::Flush()
{
    sink_.Write(buffer_);
    buffer_.clear();
}

void Scriptwriter::Flushwhenfull()
{
    if (buffer_.size() >= Flushsize) {
        Flush();
    }
}

std::string Scripthead(Sqldialect dialect)
{
    Stringsink sink;
    Scriptwriter writer(dialect, sink);
    writer.Begin();
    writer.Flush();
    return std::move(sink.text);
}

std::string Scripttail(Sqldialect dialect)
{
    Stringsink sink;
    Scriptwriter writer(dialect, sink);
    writer.End();
    return std::move(sink.text);
}

} // namespace skyledger
