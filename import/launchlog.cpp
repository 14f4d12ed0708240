#include "launchlog.h"

#include <algorithm>

namespace skyledger {

namespace {

std::string Withline(std::size_t line, const std::string& reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

// The character at a 1-based column; columns beyond the end read as blank.
char Charat(std::string_view line, int column) noexcept
{
    const auto index = static_cast<std::size_t>(column - 1);
    return column >= 1 && index < line.size() ? line[index] : ' ';
}

} // namespace

Loadfailure::Loadfailure(std::size_t line, const std::string& reason)
    : std::runtime_error(Withline(line, reason)), line_(line), reason_(reason)
{
}

int Countmarkers(Lines lines, std::size_t index, Columnstarts& columns)
{
    const std::string_view line = lines[index - 1];
    int count = 0;
    for (std::size_t p = line.find('#'); p != std::string_view::npos; p = line.find('#', p + 1)) {
        if (count == Columnstarts::Slots) {
            throw Loadfailure(index, "the header line has more than 15 column markers \"#\"");
        }
        columns.slot[static_cast<std::size_t>(count++)] = static_cast<int>(p + 1);
    }
    return count;
}

bool Detectcolumns(Lines lines, Columnstarts& columns)
{
    columns = Columnstarts{};
    if (lines.size() < 2) {
        throw Loadfailure(lines.size() + 1, "the launch log has fewer than two lines");
    }
    const bool line1 = lines[0].find('#') != std::string_view::npos;
    const bool line2 = lines[1].find('#') != std::string_view::npos;
    if (!line1 && !line2) {
        std::copy(Defaultcolumns.begin(), Defaultcolumns.end(), columns.slot.begin());
        return false;
    }
    return Countmarkers(lines, line2 ? 2 : 1, columns) == 11;
}

std::string_view Window(std::string_view line, int start, int width) noexcept
{
    const auto first = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (width <= 0 || first >= line.size()) {
        return {};
    }
    return line.substr(first, static_cast<std::size_t>(width));
}

std::string_view Fieldtext(std::string_view line, int start, int width) noexcept
{
    int p = start;
    while (p > 1 && Isasciialnum(Charat(line, p))) {
        --p;
    }
    return Trim(Window(line, p, width));
}

std::string Extractfield(std::string_view line, int start, int width)
{
    std::string field(Fieldtext(line, start, width));
    field += ' ';
    return field;
}

} // namespace skyledger
