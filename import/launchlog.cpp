/*
 * Finds the "#" markers of a header line and turns them into the table of field start columns,
 * falling back to a default table when neither of the first two lines has a marker. Findmarkers
 * feeds Takemarkers, which both Countmarkers and Detectcolumns use to check the marker count and
 * range before filling the slots from slot 1 up. Each error is a Loadfailure whose message carries
 * the 1-based line number.
 */
#include "launchlog.h"

#include <algorithm>

namespace skyledger {

namespace {

std::string Withline(std::size_t line, const std::string& reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

} // namespace

Loadfailure::Loadfailure(std::size_t line, const std::string& reason)
    : std::runtime_error(Withline(line, reason)), line_(line), reason_(reason)
{
}

Markers Findmarkers(std::string_view line) noexcept
{
    Markers markers;
    // The loop stops after 16 markers, which is enough to tell a line with too many from a full
    // one without scanning the rest.
    for (std::size_t p = line.find('#'); p != std::string_view::npos && markers.count <= Columnstarts::Slots;
         p = line.find('#', p + 1)) {
        markers.Add(p);
    }
    return markers;
}

namespace {

// Copies the markers of the line with 1-based number `index` into the table.
int Takemarkers(const Markers& markers, std::size_t index, Columnstarts& columns)
{
    // A column must fit the table's integers with room for the widths computed from it.
    constexpr long long Farthestcolumn = 1LL << 30;
    if (markers.count > Columnstarts::Slots) {
        throw Loadfailure(index, "the header line has more than 15 column markers \"#\"");
    }
    for (int i = 0; i < markers.count; ++i) {
        const long long column = markers.column[static_cast<std::size_t>(i)];
        if (column > Farthestcolumn) {
            throw Loadfailure(index, "the header line has a column marker beyond column " + std::to_string(Farthestcolumn));
        }
        columns.slot[static_cast<std::size_t>(i)] = static_cast<int>(column);
    }
    return markers.count;
}

} // namespace

int Countmarkers(Lines lines, std::size_t index, Columnstarts& columns)
{
    return Takemarkers(Findmarkers(lines[index - 1]), index, columns);
}

bool Detectcolumns(const Markers& line1, const Markers& line2, Columnstarts& columns)
{
    // Reset first, so slots beyond the markers or the 11 default entries read as 0.
    columns = Columnstarts{};
    if (line1.count == 0 && line2.count == 0) {
        std::copy(Defaultcolumns.begin(), Defaultcolumns.end(), columns.slot.begin());
        return false;
    }
    const bool fromline2 = line2.count > 0;
    // The line number in an error names the header line that was used.
    return Takemarkers(fromline2 ? line2 : line1, fromline2 ? 2 : 1, columns) == 11;
}

bool Detectcolumns(Lines lines, Columnstarts& columns)
{
    if (lines.size() < 2) {
        columns = Columnstarts{};
        throw Loadfailure(lines.size() + 1, "the launch log has fewer than two lines");
    }
    return Detectcolumns(Findmarkers(lines[0]), Findmarkers(lines[1]), columns);
}

std::string Extractfield(std::string_view line, int start, int width)
{
    std::string field(Fieldtext(line, start, width));
    // The trailing space keeps a blank field from becoming an empty string.
    field += ' ';
    return field;
}

} // namespace skyledger
