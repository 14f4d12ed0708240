/*
 * Checks the launch log reader end to end through test::Readtext, which returns the stored records
 * and a Readreport. Input lines are built as Publishedline values placed at the published column
 * layout and joined by Linelist. The tests fix how continuation lines and blank fields are filled
 * from the record before, and how texts are normalised and cut. They also cover how bad dates,
 * blank or '#' lines and layout problems are reported, and where a load stops. The last tests pin
 * down the date, time, padding and star helpers.
 */
#include "import/reader.h"

#include "tests/support/launchlines.h"

#include "tests/support/casename.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skyledger {
namespace {

using test::Linelist;
using test::Publishedline;

const std::string Titles = "#Launch      Date (UTC)  COSPAR  PL Name  ...";

// A complete launch line with the success flag "S" and a starred vehicle. Its default date reads
// back as 07.03.1961 with the date code 22347.
Publishedline Launch(std::string_view id, std::string_view date = "1961 Mar  7")
{
    return {id, date, "0412:05", id, "Kestrel 1", "Pustelga", "S00101", "Aster*", "A-101",
            "Northfield Range LC-1", "S", "Hale61"};
}

// Only the COSPAR, payload and catalogue columns are filled, and the launch fields are blank, so
// the reader must copy them from the launch before.
Publishedline Continuation(std::string_view payload)
{
    Publishedline line{};
    line.cospar = "1961-A01B";
    line.payload = payload;
    line.satcat = "S00102";
    return line;
}

// A continuation line as the published file has it: it ends right after the catalogue column.
std::string Shortcontinuation(std::string_view payload)
{
    std::string line = Continuation(payload).Text();
    // The catalogue column starts at 113, and "S00102" ends at 118. The columns after it are
    // therefore missing, not blank.
    line.resize(118, ' ');
    return line;
}

// Each test reads one text and then inspects the stored records and the report of that read.
class Readertest : public testing::Test {
protected:
    test::Readresult result;

    void Read(const Linelist& lines) { result = test::Readtext(lines.Text()); }

    [[nodiscard]] const std::vector<Satz>& Store() const { return result.records; }
    [[nodiscard]] const Readreport& Report() const { return result.report; }
};

// The launch time "0412:05" becomes "04:12" from its first four digits, and the date becomes
// day.month.year.
TEST_F(Readertest, ContinuationLinesCopyTheLaunchFields)
{
    Read({Titles, test::Publishedheader(), Launch("1961-A01").Text(), Continuation("Kestrel 1B").Text(),
          Shortcontinuation("Kestrel 1C")});

    ASSERT_EQ(Store().size(), 3u);
    EXPECT_EQ(Report().Payloadcount, 3u);
    EXPECT_TRUE(Report().Headerrecognised);
    EXPECT_FALSE(Report().Failure);
    const Satz& launch = Store()[0];
    EXPECT_EQ(launch.Launchid.view(), "1961-A01");
    EXPECT_EQ(launch.LaunchDate.view(), "07.03.1961");
    EXPECT_EQ(launch.LaunchTime.view(), "04:12");
    EXPECT_EQ(launch.DateCode, 22347);
    EXPECT_TRUE(launch.Success);
    EXPECT_EQ(launch.Cospar.view(), "1961-A01 ");
    EXPECT_EQ(launch.Payload.view(), "Kestrel 1 ");
    EXPECT_EQ(launch.Launchsite.view(), "Northfield Range LC-1");  // full: the space is cut
    EXPECT_EQ(launch.Ref.view(), "Hale61 ");
    for (std::size_t i : {1u, 2u}) {
        const Satz& payload = Store()[i];
        EXPECT_EQ(payload.Launchid.view(), "");
        EXPECT_EQ(payload.LaunchDate, launch.LaunchDate);
        EXPECT_EQ(payload.LaunchTime, launch.LaunchTime);
        EXPECT_EQ(payload.DateCode, launch.DateCode);
        EXPECT_EQ(payload.Success, launch.Success);
        EXPECT_EQ(payload.LaunchVehicle.view(), "Aster ") << "stars are dropped when the vehicle is copied";
        EXPECT_EQ(payload.Launchnumber.view(), "A-101 ");
        EXPECT_EQ(payload.Launchsite, launch.Launchsite);
        EXPECT_EQ(payload.Ref, launch.Ref);
        EXPECT_EQ(payload.Originalname.view(), " ") << "a blank column is stored as one space";
    }
    EXPECT_EQ(Store()[2].Payload.view(), "Kestrel 1C ");
    EXPECT_EQ(Report().Baddatecount, 0u);
}

// The second launch line has blank vehicle, number, site and reference, and takes them from the
// first record. The vehicle and number lose their stars ("Aster**" gives "Aster", "N*1" gives
// "N1"), while the site and reference keep them.
TEST_F(Readertest, FillRulesTakeBlankLaunchFieldsFromTheRecordBefore)
{
    auto first = Launch("1961-A01");
    first.vehicle = "Aster**";
    first.number = "N*1";
    first.site = "Site*";
    first.ref = "Ref*";
    auto second = Launch("1961-A02");
    second.vehicle = second.number = second.site = second.ref = "";
    second.payload = "";
    // A blank flag leaves Success false instead of copying it.
    second.flag = " ";
    auto third = Continuation("Kestrel 2B");
    third.flag = "F";

    Read({Titles, test::Publishedheader(), first.Text(), second.Text(), third.Text()});

    ASSERT_EQ(Store().size(), 3u);
    const Satz& launch = Store()[1];
    EXPECT_EQ(launch.Launchid.view(), "1961-A02");
    EXPECT_EQ(launch.LaunchVehicle.view(), "Aster ") << "a launch line too takes the vehicle without stars";
    EXPECT_EQ(launch.Launchnumber.view(), "N1 ");
    EXPECT_EQ(launch.Launchsite.view(), "Site* ") << "the site is copied unchanged, stars included";
    EXPECT_EQ(launch.Ref.view(), "Ref* ");
    EXPECT_EQ(launch.Payload.view(), " ");
    EXPECT_FALSE(launch.Success) << "a blank flag leaves a zeroed record unsuccessful";
    EXPECT_TRUE(Store()[0].Success);
    EXPECT_FALSE(Store()[2].Success) << "F on a continuation line overrides the copied success";
}

// The flag works both ways: S on a continuation overrides an F copied from the launch.
TEST_F(Readertest, SuccessOnAContinuationLineOverridesTheCopy)
{
    auto launch = Launch("1961-A01");
    launch.flag = "F";
    auto continuation = Continuation("Kestrel 1B");
    continuation.flag = "S";
    Read({Titles, test::Publishedheader(), launch.Text(), continuation.Text()});
    ASSERT_EQ(Store().size(), 2u);
    EXPECT_FALSE(Store()[0].Success);
    EXPECT_TRUE(Store()[1].Success);
}

// The launch id window is 13 columns wide, but only 12 characters are kept. The reference is
// longer than 94 characters and is cut to 94.
TEST_F(Readertest, TextsAreCutToTheirMaximum)
{
    auto line = Launch("ABCDEFGHIJKLM");  // 13 characters in a 13-column window
    line.ref = std::string_view("R123456789R123456789R123456789R123456789R123456789R123456789R123456789R123456789R123456789R1234567");
    Read({Titles, test::Publishedheader(), line.Text()});
    ASSERT_EQ(Store().size(), 1u);
    EXPECT_EQ(Store()[0].Launchid.view(), "ABCDEFGHIJKL");
    EXPECT_EQ(Store()[0].Ref.size(), 94u);
}

// Bad dates are still stored with their normalised text. Each is reported with its 1-based line
// number, counting the two header lines, and the full line text, so the bad lines are 3 and 5.
TEST_F(Readertest, BadDatesAreReportedInFileOrder)
{
    const auto bad1 = Launch("1961-A01", "2001 Feb 30").Text();
    const auto good = Launch("1961-A02").Text();
    const auto bad2 = Launch("1961-A03", "2001 Sept 5").Text();
    Read({Titles, test::Publishedheader(), bad1, good, bad2});

    ASSERT_EQ(Store().size(), 3u);
    EXPECT_EQ(Store()[0].LaunchDate.view(), "30.02.2001");
    EXPECT_EQ(Store()[0].DateCode, 0) << "a date that does not convert leaves the zeroed value";
    // The month has four letters, so the fixed columns give a month part that is not a number and
    // the date does not convert.
    EXPECT_EQ(Store()[2].LaunchDate.view(), "05.pt.2001");
    EXPECT_EQ(Report().Baddates, (std::vector<Baddateline>{{3, bad1}, {5, bad2}}));
    EXPECT_EQ(Report().Baddatecount, 2u);
    EXPECT_EQ(Report().Payloadcount, 3u);

    // With Keepbaddates off, the list stays empty but the count still grows.
    const auto streamed = test::Readtext(Linelist{Titles, test::Publishedheader(), bad1, good, bad2}.Text(),
                                         {.Keepbaddates = false});
    EXPECT_TRUE(streamed.report.Baddates.empty()) << "a caller may take them as they come instead";
    EXPECT_EQ(streamed.report.Baddatecount, 2u);
}

// The second launch line has an unreadable date and a blank flag. It must show 0 and false rather
// than the first record's values.
TEST_F(Readertest, EveryRecordStartsCleared)
{
    auto undated = Launch("1962-A01", "1962 Foo  1");
    undated.flag = " ";
    Read({Titles, test::Publishedheader(), Launch("1961-A01").Text(), undated.Text()});
    ASSERT_EQ(Store().size(), 2u);
    ASSERT_NE(Store()[0].DateCode, 0);
    EXPECT_EQ(Store()[1].DateCode, 0) << "nothing of the record before shows through";
    EXPECT_FALSE(Store()[1].Success);
}

TEST_F(Readertest, WithoutMarkersTheDefaultTableIsUsed)
{
    // default columns: flag at 182, Ref from 187
    const std::string line = test::Placed({{1, "1957-001"}, {14, "1957 Oct  4"}, {26, "1928:34"}, {35, "1957-001B"},
                                           {56, "Sputnik 1"}, {113, "S00002"}, {122, "R-7"}, {145, "M1-1PS"},
                                           {161, "Tyuratam"}, {182, "S"}, {187, "Ref A"}});
    // Neither line has a marker, so the default table is used and both lines are read as records.
    // The layout is still settled.
    Read({line, line});

    ASSERT_EQ(Store().size(), 2u);
    EXPECT_FALSE(Report().Headerrecognised);
    EXPECT_TRUE(Report().Layoutsettled);
    EXPECT_EQ(Report().Columns.slot[10], 187);
    EXPECT_EQ(Store()[0].Ref.view(), "Ref A ");
    // 4 October 1957 is 21097 days after 30 December 1899.
    EXPECT_EQ(Store()[0].DateCode, 21097);
    EXPECT_EQ(Store()[0].LaunchTime.view(), "19:28");
    EXPECT_TRUE(Store()[0].Success);
}

// Empty lines, lines of only whitespace or "\r", and lines starting with '#' are skipped wherever
// they appear. Payloadcount counts only stored records.
TEST_F(Readertest, HeaderAndBlankLinesAreNotRecords)
{
    Read({Titles, test::Publishedheader(), "", Launch("1961-A01").Text(), "   \t ", "#later header",
          Shortcontinuation("Kestrel 1B"), "\r"});
    ASSERT_EQ(Store().size(), 2u);
    EXPECT_EQ(Store()[1].Payload.view(), "Kestrel 1B ");
    EXPECT_EQ(Report().Payloadcount, 2u);
}

TEST_F(Readertest, OnlyHeaderLinesGiveNoRecords)
{
    Read({Titles, test::Publishedheader()});
    EXPECT_TRUE(Store().empty());
    EXPECT_EQ(Report().Payloadcount, 0u);
    EXPECT_FALSE(Report().Failure);
}

// Ten markers leave slot 11 at zero, so the reference window starts at column 1 and begins with
// the launch id. The tenth marker, at 194, gives the flag column.
TEST_F(Readertest, TenMarkersCutTheReferenceFromColumnOne)
{
    const std::array<int, 10> ten{1, 14, 35, 56, 87, 113, 122, 145, 161, 194};
    Read({Titles, test::Markerline(ten), Launch("1961-A01").Text()});
    ASSERT_EQ(Store().size(), 1u);
    EXPECT_FALSE(Report().Headerrecognised);
    EXPECT_EQ(Store()[0].Ref.view().substr(0, 8), "1961-A01");
}

struct Stopcase {
    const char* name;
    std::vector<std::string> lines;
    // kept is the number of records the load still returns, and reason is the text after "line N:
    // " in what().
    std::size_t kept;          // records stored before the bad line
    std::size_t badline;       // its 1-based number
    std::string_view reason;
};

class Readerstoptest : public testing::TestWithParam<Stopcase> {};

// A load that stops keeps and counts the records before the bad line. The layout is reported
// settled because detection had finished before that line was read.
TEST_P(Readerstoptest, HandsOnTheRecordsBeforeTheBadLineAndReportsIt)
{
    const auto& c = GetParam();
    const auto [records, report] = test::Readtext(Linelist(c.lines).Text());
    ASSERT_TRUE(report.Failure) << "the load did not stop";
    EXPECT_EQ(report.Failure->line(), c.badline);
    EXPECT_EQ(report.Failure->reason(), c.reason);
    EXPECT_EQ(std::string(report.Failure->what()), "line " + std::to_string(c.badline) + ": " + std::string(c.reason));
    EXPECT_TRUE(report.Layoutsettled);
    EXPECT_EQ(records.size(), c.kept);
    EXPECT_EQ(report.Payloadcount, c.kept);
}

// The first launch has no record before it to copy a vehicle from, so the load stops.
Publishedline Withblankvehicle()
{
    auto line = Launch("1961-A01");
    line.vehicle = "";
    return line;
}

// With nine markers the flag slot is unset, and the first data line stops the load.
INSTANTIATE_TEST_SUITE_P(
    Stops, Readerstoptest,
    testing::Values(
        Stopcase{"ContinuationBeforeAnyLaunch",
                 {Titles, test::Publishedheader(), Continuation("X").Text(), Launch("1961-A01").Text()}, 0, 3,
                 "a continuation line comes before any launch line"},
        Stopcase{"FirstLaunchWithBlankVehicle",
                 {Titles, test::Publishedheader(), Withblankvehicle().Text()}, 0, 3,
                 "the launch vehicle is blank and no line before it gives one"},
        Stopcase{"FewerThanTenMarkers",
                 {Titles, test::Markerline(std::array<int, 9>{1, 14, 35, 56, 87, 113, 122, 145, 161}),
                  Launch("1961-A01").Text()},
                 0, 3, "the success flag has no column (the header line has fewer than 10 markers)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The date is converted before the flag column is checked, so the stopping line's bad date is
// still listed.
TEST_F(Readertest, AStoppedLoadStillReportsTheBadDateOfTheLineThatStopped)
{
    const auto bad = Launch("1961-A01", "1961 Feb 30").Text();
    Read({Titles, test::Markerline(std::array<int, 9>{1, 14, 35, 56, 87, 113, 122, 145, 161}), bad});
    ASSERT_TRUE(Report().Failure);
    EXPECT_EQ(Report().Baddates, (std::vector<Baddateline>{{3, bad}})) << "the date is converted before the line stops";
}

struct Nolayoutcase {
    const char* name;
    std::string text;
    std::size_t line;
    std::string_view reason;
};

class Nolayouttest : public testing::TestWithParam<Nolayoutcase> {};

// These failures come from column detection, before any data line is read, so nothing is stored.
// With too few lines, the reported line is one past the last line present.
TEST_P(Nolayouttest, StopsBeforeAnyLine)
{
    const auto& c = GetParam();
    const auto [records, report] = test::Readtext(c.text);
    EXPECT_FALSE(report.Layoutsettled);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(report.Baddates.empty());
    ASSERT_TRUE(report.Failure);
    EXPECT_EQ(report.Failure->line(), c.line);
    EXPECT_EQ(report.Failure->reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Nolayouttest,
    testing::Values(Nolayoutcase{"Empty", "", 1, "the launch log has fewer than two lines"},
                    Nolayoutcase{"OneLine", "1961-A01 a single line\r\n", 2, "the launch log has fewer than two lines"},
                    Nolayoutcase{"SixteenMarkers", "#\r\n" + std::string(16, '#') + "\r\n", 2,
                                 "the header line has more than 15 column markers \"#\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first line has bytes 1 to 255, then a launch line has a NUL at index 60, then a line of over
// a million characters. None of them stops the load, and all four data lines become records.
TEST_F(Readertest, LinesOfAnyContentDoNotStopTheLoad)
{
    std::string binary;
    for (int c = 1; c < 256; ++c) {
        binary += static_cast<char>(c);
    }
    std::string withnul = Launch("1961-A02").Text();
    withnul[60] = '\0';
    const std::string huge = "X" + std::string(1 << 20, 'y');
    Read({Titles, test::Publishedheader(), Launch("1961-A01").Text(), binary, withnul, huge});
    EXPECT_EQ(Store().size(), 4u);
    EXPECT_FALSE(Report().Failure);
}

struct Datecase {
    std::string_view window;
    // normalized is the expected Normalizedate result. converts tells whether its first ten
    // characters pass Convertdate.
    std::string_view normalized;
    bool converts;
};

class Normalizedatetest : public testing::TestWithParam<Datecase> {};

TEST_P(Normalizedatetest, GivesDayMonthYear)
{
    const auto& c = GetParam();
    const std::string date = Normalizedate(c.window);
    EXPECT_EQ(date, c.normalized);
    double datecode = -1;
    // The -1 start value lets a failed conversion be told apart from a written one.
    EXPECT_EQ(Convertdate(date.substr(0, 10), datecode), c.converts);
}

// "  57" becomes year 0057, not 1957. 2000 is a leap year and 1900 is not. A missing day gives
// twelve spaces. Year 12345 keeps its last four digits and day 123 its last two, as Zeropad does.
INSTANTIATE_TEST_SUITE_P(Dates, Normalizedatetest,
                         testing::Values(Datecase{"2001 Jan  5", "05.01.2001", true},
                                         Datecase{"2001 Jan 15", "15.01.2001", true},
                                         Datecase{"2001 JAN  5", "05.01.2001", true},
                                         Datecase{"  57 Oct  5", "05.10.0057", true},
                                         Datecase{"2001 Feb 30", "30.02.2001", false},
                                         Datecase{"2000 Feb 29", "29.02.2000", true},
                                         Datecase{"1900 Feb 29", "29.02.1900", false},
                                         Datecase{"2001 Sept 5", "05.pt.2001", false},
                                         Datecase{"2001 Jan   ", "            ", false},
                                         Datecase{"", "            ", false},
                                         Datecase{"12345 Dec 31", "31.12.2345", true},
                                         Datecase{"2001 Dec 123", "23.12.2001", true}),
                         [](const auto& info) { return test::Casename(info.param.window, info.index); });

// Day 0 is 30.12.1899, and years run from 0001 to 9999. The bad inputs include day 0, month 13,
// year 0, a wrong length, letters, an extra dot, blanks, an empty month and an overlong day.
TEST(Convertdate, CountsDaysFromTheEndOf1899)
{
    double datecode = -1;
    ASSERT_TRUE(Convertdate("04.10.1957", datecode));
    EXPECT_EQ(datecode, 21097);
    ASSERT_TRUE(Convertdate("30.12.1899", datecode));
    EXPECT_EQ(datecode, 0);
    ASSERT_TRUE(Convertdate("01.01.0001", datecode));
    EXPECT_EQ(datecode, -693593);
    ASSERT_TRUE(Convertdate("31.12.9999", datecode));
    EXPECT_EQ(datecode, 2958465);
    for (const auto* bad : {"00.01.2001", "01.13.2001", "01.01.0000", "1.1", "a1.01.2001", "01.01.2001.", "          ",
                            "01..2001", "99999999999.01.2001"}) {
        datecode = -1;
        EXPECT_FALSE(Convertdate(bad, datecode)) << bad;
        EXPECT_EQ(datecode, -1) << "a failed conversion leaves the value alone";
    }
}

// Characters 1 and 2, a colon, then characters 3 and 4. Missing characters become '0', so "19"
// gives "19:00", and spaces are kept as they are.
TEST(Normalizetime, TakesTheFirstFourCharacters)
{
    EXPECT_EQ(Normalizetime("1928:34"), "19:28");
    EXPECT_EQ(Normalizetime("       "), "  :  ");
    EXPECT_EQ(Normalizetime("19"), "19:00");
    EXPECT_EQ(Normalizetime(""), "00:00");
    EXPECT_EQ(Normalizetime(" 5 7"), " 5: 7") << "the window is not trimmed";
}

// Zeropad keeps the last n characters and pads on the left with zeros. Removestars drops every
// '*', leaving "" when only stars are given.
TEST(Readerhelpers, ZeropadAndRemovestars)
{
    EXPECT_EQ(Zeropad("5", 2), "05");
    EXPECT_EQ(Zeropad("", 2), "00");
    EXPECT_EQ(Zeropad("123", 2), "23");
    EXPECT_EQ(Zeropad("57", 4), "0057");
    EXPECT_EQ(Zeropad("12345", 4), "2345");
    EXPECT_EQ(Removestars("*A**b*"), "Ab");
    EXPECT_EQ(Removestars("***"), "");
}

} // namespace
} // namespace skyledger
