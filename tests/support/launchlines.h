// Builds launch-log lines for tests: texts placed at 1-based columns, spaces between.
#pragma once

#include "import/reader.h"
#include "sql/sqlscript.h"

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyledger::test {

/// A line with each text starting at its column.
inline std::string Placed(std::initializer_list<std::pair<int, std::string_view>> fields)
{
    std::string line;
    for (const auto& [column, text] : fields) {
        const auto start = static_cast<std::size_t>(column - 1);
        if (line.size() < start + text.size()) {
            line.resize(start + text.size(), ' ');
        }
        line.replace(start, text.size(), text);
    }
    return line;
}

/// The published layout: markers at 1, 14, 35, 56, 87, 113, 122, 145, 161, 194, 199.
inline constexpr std::array<int, 11> Publishedcolumns{1, 14, 35, 56, 87, 113, 122, 145, 161, 194, 199};

inline std::string Markerline(std::span<const int> columns)
{
    std::string line;
    for (int column : columns) {
        line.resize(static_cast<std::size_t>(column), ' ');
        line[static_cast<std::size_t>(column - 1)] = '#';
    }
    return line;
}

inline std::string Publishedheader()
{
    return Markerline(Publishedcolumns);
}

/// Fields of one line in the published layout; empty texts stay blank.
struct Publishedline {
    std::string_view launchid, date, time, cospar, payload, originalname, satcat, vehicle, number,
        site, flag, ref;

    [[nodiscard]] std::string Text() const
    {
        return Placed({{1, launchid}, {14, date}, {26, time}, {35, cospar}, {56, payload},
                       {87, originalname}, {113, satcat}, {122, vehicle}, {145, number},
                       {161, site}, {194, flag}, {199, ref}});
    }
};

/// Lines owned, as views for the column functions and as the text of a file.
class Linelist {
public:
    Linelist(std::initializer_list<std::string> lines) : texts_(lines) { Refresh(); }
    explicit Linelist(std::vector<std::string> lines) : texts_(std::move(lines)) { Refresh(); }
    Linelist(const Linelist& other) : texts_(other.texts_) { Refresh(); }
    Linelist& operator=(const Linelist&) = delete;
    [[nodiscard]] Lines lines() const { return views_; }
    /// The lines as a file holds them, each followed by CR LF.
    [[nodiscard]] std::string Text() const
    {
        std::string text;
        for (const auto& line : texts_) {
            text.append(line).append("\r\n");
        }
        return text;
    }

private:
    void Refresh()
    {
        views_.assign(texts_.begin(), texts_.end());
    }
    std::vector<std::string> texts_;
    std::vector<std::string_view> views_;
};

} // namespace skyledger::test

namespace skyledger::test {

/// What one reading pass of a text gave: its records and its report.
struct Readresult {
    std::vector<Satz> records;
    Readreport report;
};

inline Readresult Readtext(std::string_view text, const Readoptions& options = {})
{
    Textsource source(text);
    Recordlist list;
    Readreport report = Readlaunchlog(source, list, options);
    return {std::move(list.records), std::move(report)};
}

} // namespace skyledger::test

namespace skyledger::test {

/// The script of the records that a reading pass of `text` gives.
inline std::string Corescript(std::string_view text, Sqldialect dialect)
{
    return [&] {
        Stringsink sink;
        Makesql(Readtext(text).records, dialect, sink);
        return sink.text;
    }();
}

} // namespace skyledger::test
