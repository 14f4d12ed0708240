/*
 * Checks how a version of four numbers becomes the displayed text "major.minor.patch Build: build"
 * and the number the update check compares, and how the server's version file text becomes that
 * number. Version values come through a Versionsource callback, which may return nothing;
 * GetVersionText and GetVersionNumber then report false and leave their outputs as they were.
 * Readserverversion reads only a number at the very start of the text, with a comma as decimal
 * mark. One test ties the two sides together: the number made from the installed version must
 * equal, bit for bit, the number read from the same value in the version file, since the two are
 * compared with ==.
 */
#include "version.h"
#include "versionfile.h"

#include "tests/support/casename.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace skyledger {
namespace {

// One four-number version with the text and the number expected from it.
struct Versioncase {
    Fileversion version;
    std::string text;
    double number;
};

// Lets gtest print a case by its expected text in failure messages instead of raw bytes.
void PrintTo(const Versioncase& c, std::ostream* out)
{
    *out << c.text;
}

class Versionforms : public ::testing::TestWithParam<Versioncase> {};

TEST_P(Versionforms, TextAndNumberComeFromTheFourNumbers)
{
    const Versioncase& c = GetParam();
    // The source returns the case's version on every call, so both readers below see the same
    // value.
    const Versionsource source = [&] { return std::optional(c.version); };
    std::string text;
    double number = 0;
    // Both readers return true when the source gave a version; only then are the outputs written.
    ASSERT_TRUE(GetVersionText(text, source));
    ASSERT_TRUE(GetVersionNumber(number, source));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(number, c.number); // exact: the update check compares with ==
}

// The number is major + minor / 100, with patch and build ignored: {2,3,1,57} gives 2.03, and
// {1,123} gives 1 + 1.23 = 2.23, so a minor above 99 is not capped; {65535,65535} gives 65535 +
// 655.35 = 66190.35.
INSTANTIATE_TEST_SUITE_P(
    Cases, Versionforms,
    ::testing::Values(Versioncase{{1, 0, 0, 0}, "1.0.0 Build: 0", 1.0},
                      Versioncase{{2, 3, 1, 57}, "2.3.1 Build: 57", 2.03},
                      Versioncase{{1, 5, 7, 8}, "1.5.7 Build: 8", 1.05},
                      Versioncase{{1, 14, 0, 0}, "1.14.0 Build: 0", 1.14},
                      Versioncase{{1, 123, 0, 0}, "1.123.0 Build: 0", 2.23},
                      Versioncase{{65535, 65535, 65535, 65535}, "65535.65535.65535 Build: 65535", 66190.35}),
    [](const auto& info) { return test::Casename(info.param.text, info.index); });

TEST(Versionnumber, EqualsTheVersionFileTextOfTheSameValue)
{
    // major + minor / 100 in two roundings would give 1.1400000000000001 here.
    const std::optional<double> server = Readserverversion("1,14\r\n");
    ASSERT_TRUE(server);
    EXPECT_EQ(Versionnumber({1, 14, 0, 0}), *server);
    // Every two-digit minor from 0 to 99 is checked, padded as the file writes it: minor 5 becomes
    // "3,05", minor 42 "3,42".
    for (std::uint16_t minor = 0; minor < 100; ++minor) {
        const std::string text = "3," + std::string(minor < 10 ? "0" : "") + std::to_string(minor);
        // Comparing a double with the optional also fails when the text is not read at all.
        EXPECT_EQ(Versionnumber({3, minor, 0, 0}), Readserverversion(text)) << text;
    }
}

// A source that returns nothing must leave whatever the caller had, here "earlier" and 7.5.
TEST(Versioninfo, UnreadableVersionLeavesTheOutputsAsTheyWere)
{
    const Versionsource unreadable = [] { return std::optional<Fileversion>(); };
    std::string text = "earlier";
    double number = 7.5;
    EXPECT_FALSE(GetVersionText(text, unreadable));
    EXPECT_FALSE(GetVersionNumber(number, unreadable));
    EXPECT_EQ(text, "earlier");
    EXPECT_EQ(number, 7.5);
}

// Without a source argument, the text comes from the running program's own version and must match
// SKYLEDGER_EXPECTED_VERSION_TEXT.
TEST(Versioninfo, TheBuildsVersionIsTheProjectVersion)
{
    std::string text;
    ASSERT_TRUE(GetVersionText(text));
    EXPECT_EQ(text, SKYLEDGER_EXPECTED_VERSION_TEXT);
}

// A version file body and the number it must yield, or nullopt when none is readable.
struct Versionfilecase {
    const char* body;
    std::optional<double> number;
};

// PrintToString quotes the body, so line ends and other control bytes show escaped in test names
// and messages.
void PrintTo(const Versionfilecase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(c.body));
}

class Versionfile : public ::testing::TestWithParam<Versionfilecase> {};

TEST_P(Versionfile, ReadsTheLeadingNumberWithADecimalComma)
{
    EXPECT_EQ(Readserverversion(GetParam().body), GetParam().number) << GetParam().body;
}

// Only the leading number is read: "2,5\nnotes 3,0" gives 2.5, a full stop ends it ("1.01" gives
// 1.0), a bare "1," gives 1.0 and ",5" gives 0.5. Nothing may precede the first digit or comma (a
// space, a plus sign, the three leading bytes), and a lone comma, empty text, a line end alone or
// a second comma ("1,0,1") give no number.
INSTANTIATE_TEST_SUITE_P(Cases, Versionfile,
                         ::testing::Values(Versionfilecase{"1,01\r\n", 1.01}, Versionfilecase{"1,00", 1.0},
                                           Versionfilecase{"2,5\nnotes 3,0", 2.5},
                                           Versionfilecase{"1.01", 1.0}, // a full stop ends the number
                                           Versionfilecase{"1,", 1.0}, Versionfilecase{",5", 0.5},
                                           Versionfilecase{"", std::nullopt},
                                           Versionfilecase{"\r\n", std::nullopt},
                                           Versionfilecase{" 1,01", std::nullopt},
                                           Versionfilecase{"\xEF\xBB\xBF"
                                                           "1,01",
                                                           std::nullopt},
                                           Versionfilecase{"+1,01", std::nullopt},
                                           Versionfilecase{"1,0,1", std::nullopt},
                                           Versionfilecase{",", std::nullopt}),
                         [](const auto& info) { return test::Casename(info.param.body, info.index); });

} // namespace
} // namespace skyledger
