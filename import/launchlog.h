// Column layout of the launch log: the table of start columns, its detection from the "#"
// markers of a header line, and the cutting of field windows from a line.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/strings.h"

namespace skyledger {

using Lines = std::span<const std::string_view>;

/// Start columns (1-based) of the fields, in slots 1 to 15; 0 means not set.
/// Slots 1 to 11 are read; 12 to 15 only take surplus markers.
struct Columnstarts {
    static constexpr int Slots = 15;
    std::array<int, Slots> slot{};

    /// Start column of slot n (1-based).
    [[nodiscard]] int operator()(int n) const { return slot.at(static_cast<std::size_t>(n - 1)); }

    friend bool operator==(const Columnstarts&, const Columnstarts&) = default;
};

/// The table used when neither of the first two lines holds a "#".
inline constexpr std::array<int, 11> Defaultcolumns{1, 14, 35, 56, 87, 113, 122, 145, 161, 182, 187};

/// A load that cannot go on. `line()` is the 1-based number of the line in the file that
/// stopped it; the message names it and the reason.
class Loadfailure : public std::runtime_error {
public:
    Loadfailure(std::size_t line, const std::string& reason);
    [[nodiscard]] std::size_t line() const noexcept { return line_; }
    [[nodiscard]] const std::string& reason() const noexcept { return reason_; }

private:
    std::size_t line_;
    std::string reason_;
};

/// The "#" markers of one line: the columns (1-based) of the first Columnstarts::Slots + 1 of
/// them and how many those are, so that a line with too many is told from a full one.
struct Markers {
    std::array<long long, Columnstarts::Slots + 1> column{};
    int count = 0;

    /// Records a marker at the 0-based `position` of its line; markers beyond the first
    /// Slots + 1 are not needed.
    void Add(std::size_t position) noexcept
    {
        if (count <= Columnstarts::Slots) {
            column[static_cast<std::size_t>(count++)] = static_cast<long long>(position) + 1;
        }
    }
};

/// The markers of `line`.
[[nodiscard]] Markers Findmarkers(std::string_view line) noexcept;

/// Fills `columns` from the markers of line 2 (or line 1 when line 2 has no "#"), or from the
/// default table when neither has one. True only for a header line with exactly 11 markers.
/// Throws Loadfailure for more than 15 markers.
bool Detectcolumns(const Markers& line1, const Markers& line2, Columnstarts& columns);

/// The same for the first two of `lines`; throws Loadfailure for fewer than two lines.
bool Detectcolumns(Lines lines, Columnstarts& columns);

/// Records the column of every "#" of line `index` (1-based) in slot 1 upward and returns
/// how many there were. Throws Loadfailure on the 16th marker.
int Countmarkers(Lines lines, std::size_t index, Columnstarts& columns);

/// The window of `width` characters at column `start` of `line`; a start below 1 counts as 1,
/// a width below 0 as 0, and the window ends early at the end of the line.
[[nodiscard]] inline std::string_view Window(std::string_view line, int start, int width) noexcept
{
    const auto first = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (width <= 0 || first >= line.size()) {
        return {};
    }
    return line.substr(first, static_cast<std::size_t>(width));
}

/// The trimmed text of a field whose window begins at `start`: the start first moves left
/// over letters and digits, so a word that begins before its marker is read whole.
/// Columns beyond the end of the line read as blank.
[[nodiscard]] inline std::string_view Fieldtext(std::string_view line, int start, int width) noexcept
{
    int p = start;
    while (p > 1 && static_cast<std::size_t>(p - 1) < line.size() &&
           Isasciialnum(line[static_cast<std::size_t>(p - 1)])) {
        --p;
    }
    return Trim(Window(line, p, width));
}

/// Fieldtext followed by one space: never empty, a blank field gives " ".
[[nodiscard]] std::string Extractfield(std::string_view line, int start, int width);

} // namespace skyledger
