/*
 * Checks how the launch log reader finds its column layout and cuts fields. Detectcolumns is given
 * lines and a Columnstarts table. The parameterised cases fix which line's '#' markers fill the
 * table, when the default table is used, and when it reports the header as recognised. Separate
 * tests cover its failures. The Extractfield and Window cases fix the window rules: start
 * adjustment, trimming, clipping and the trailing space.
 */
#include "import/launchlog.h"

#include "tests/support/launchlines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace skyledger {
namespace {

using test::Linelist;
using test::Markerline;

// Drops only trailing zero slots, so a table filled from ten markers compares equal to a ten-entry
// vector. A zero in the middle would stay.
std::vector<int> Slots(const Columnstarts& columns)
{
    std::vector<int> slots(columns.slot.begin(), columns.slot.end());
    while (!slots.empty() && slots.back() == 0) {
        slots.pop_back();
    }
    return slots;
}

// Evenly spaced columns, for example Range(1, 11, 10) gives 1, 11, ..., 101.
std::vector<int> Range(int first, int count, int step)
{
    std::vector<int> columns;
    for (int i = 0; i < count; ++i) {
        columns.push_back(first + i * step);
    }
    return columns;
}

struct Detectioncase {
    const char* name;
    std::string line1;
    std::string line2;
    // recognised is the value Detectcolumns is expected to return, and slots is the expected table
    // without trailing zeros.
    bool recognised;
    std::vector<int> slots;
};

class Detectcolumnstest : public testing::TestWithParam<Detectioncase> {};

TEST_P(Detectcolumnstest, FillsTheTableFromTheRightLine)
{
    const auto& c = GetParam();
    // The third line keeps the list at three lines, so the two-line minimum is met even when line1
    // is empty.
    const Linelist lines{c.line1, c.line2, "1961-A01 launch line"};
    Columnstarts columns;
    columns.slot.fill(99);  // nothing of an earlier detection may survive
    EXPECT_EQ(Detectcolumns(lines.lines(), columns), c.recognised);
    EXPECT_EQ(Slots(columns), c.slots);
}

// Eleven is columns 1 to 101 in steps of 10. Elevenelsewhere is 3 to 73 in steps of 7, so it is
// told apart from Eleven.
const std::vector<int> Eleven = Range(1, 11, 10);
const std::vector<int> Elevenelsewhere = Range(3, 11, 7);

INSTANTIATE_TEST_SUITE_P(
    Markers, Detectcolumnstest,
    testing::Values(
        Detectioncase{"NoMarkerUsesTheDefaultTable", "1961-A01 no marker", "  continuation", false,
                      {1, 14, 35, 56, 87, 113, 122, 145, 161, 182, 187}},
        Detectioncase{"ElevenMarkersInLine2", "# titles", Markerline(Eleven), true, Eleven},
        Detectioncase{"ElevenMarkersInLine1Only", Markerline(Eleven), "1961-A01 data", true, Eleven},
        Detectioncase{"Line2WinsWhenBothHaveMarkers", Markerline(Eleven), Markerline(Elevenelsewhere), true,
                      Elevenelsewhere},
        Detectioncase{"AHashAnywhereInLine2Counts", Markerline(Eleven), "1961-A01 part #3 of 5", false, {15}},
        Detectioncase{"TenMarkersLeaveSlot11Unset", "", Markerline(Range(1, 10, 10)), false, Range(1, 10, 10)},
        Detectioncase{"TwelveMarkersFillSlot12", "", Markerline(Range(1, 12, 10)), false, Range(1, 12, 10)},
        Detectioncase{"FifteenMarkersFillTheTable", "", Markerline(Range(1, 15, 10)), false, Range(1, 15, 10)},
        Detectioncase{"AdjacentMarkersCount", "", std::string(11, '#'), true, Range(1, 11, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Detectcolumns, FailsOnTheSixteenthMarker)
{
    const Linelist lines{"# titles", Markerline(Range(1, 16, 5))};
    Columnstarts columns;
    try {
        (void)Detectcolumns(lines.lines(), columns);
        FAIL() << "no failure";
    } catch (const Loadfailure& failure) {
        EXPECT_EQ(failure.line(), 2u);
        EXPECT_STREQ(failure.what(), "line 2: the header line has more than 15 column markers \"#\"");
    }
}

// Zero lines and one line both throw, even when the single line is full of markers.
TEST(Detectcolumns, FailsWithFewerThanTwoLines)
{
    for (const auto& lines : {Linelist{}, Linelist{"#  #  #"}}) {
        Columnstarts columns;
        EXPECT_THROW((void)Detectcolumns(lines.lines(), columns), Loadfailure);
    }
}

struct Fieldcase {
    const char* name;
    std::string line;
    // start is a 1-based column and width a count of columns.
    int start;
    int width;
    std::string expected;
};

class Extractfieldtest : public testing::TestWithParam<Fieldcase> {};

TEST_P(Extractfieldtest, CutsTheWindow)
{
    const auto& c = GetParam();
    EXPECT_EQ(Extractfield(c.line, c.start, c.width), c.expected);
}

// A start inside a word moves back to the space or hyphen before it, or to column 1, and the width
// stays the same. The text is trimmed of spaces and control characters and one space is appended,
// so an empty result is " ". A start below 1 counts as 1, and bytes above 0x7F are kept as text.
INSTANTIATE_TEST_SUITE_P(
    Windows, Extractfieldtest,
    testing::Values(
        // the start lies on the third letter of "Kestrel": it moves back to the space before,
        // and the window keeps its width, so it ends three columns earlier
        Fieldcase{"StartInsideAWordMovesToItsBeginning", "ab Kestrel 1 xyz", 6, 8, "Kestrel "},
        Fieldcase{"StartOnASpaceStays", "ab Kestrel", 3, 4, "Kes "},
        Fieldcase{"StartOnAHyphenStays", "ab-Kestrel", 3, 4, "-Kes "},
        Fieldcase{"StartOneNeverMoves", "Kestrel", 1, 3, "Kes "},
        Fieldcase{"WordAtLineStartMovesToColumnOne", "Kestrel", 4, 3, "Kes "},
        Fieldcase{"OnlySpacesGiveOneSpace", "ab      cd", 3, 5, " "},
        Fieldcase{"TextIsTrimmed", "x A1  y", 2, 5, "A1 "},
        Fieldcase{"ControlCharactersAreTrimmed", "x\t\x01" "A1\x1f y", 2, 5, "A1 "},
        Fieldcase{"WindowEndsAtTheEndOfTheLine", "ab cd", 4, 50, "cd "},
        Fieldcase{"StartBeyondTheLineIsBlank", "ab", 90, 5, " "},
        Fieldcase{"StartBelowOneCountsAsOne", "abc", 0, 2, "ab "},
        Fieldcase{"NegativeWidthIsEmpty", "abc", 2, -3, " "},
        Fieldcase{"EightBitCharactersAreText", "x M\xfcller y", 3, 7, "M\xfcller "}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike Extractfield, Window neither trims, moves the start nor appends a space. A start below 1
// is taken as 1, as in (-4, 2) giving "ab". The end is clipped to the text, so (5, 10) gives "ef".
// A start past the end or a count of 0 gives "".
TEST(Window, FollowsTheWindowRule)
{
    EXPECT_EQ(Window("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Window("abcdef", -4, 2), "ab");
    EXPECT_EQ(Window("abcdef", 5, 10), "ef");
    EXPECT_EQ(Window("abcdef", 7, 1), "");
    EXPECT_EQ(Window("abcdef", 1, 0), "");
}

} // namespace
} // namespace skyledger
