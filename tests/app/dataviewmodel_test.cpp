// The data window's tables and chart counts against the store a reading pass fills.
#include "app/dataviewchart.h"
#include "app/dataviewmodel.h"
#include "common/textfile.h"
#include "tests/support/launchlines.h"
#include "qtprint.h"

#include <QBarSet>
#include <QChart>
#include <QSignalSpy>
#include <QTest>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QApplication>
#include <QHelpEvent>
#include <QStandardItemModel>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace skyledger {

// Printers found by GoogleTest through argument-dependent lookup in this namespace, so a failed
// comparison of these types shows their fields instead of raw bytes.
void PrintTo(const Yearcount& count, std::ostream* out)
{
    *out << '{' << count.year << ", " << count.successes << ", " << count.failures << '}';
}

// Printed as a half-open range: {0, 3} covers records 0, 1 and 2, as Records(0) does for the
// launch with three payloads.
void PrintTo(const Recordrange& range, std::ostream* out)
{
    *out << '[' << range.first << ", " << range.end << ')';
}

void PrintTo(const Yearrange& range, std::ostream* out)
{
    *out << range.from << " to " << range.to;
}

namespace {

using test::Publishedline;

// Holds the store and the report of one reading pass together, so a test can check Failure,
// Baddates and Columns next to the records they describe.
struct Loadedlog {
    Launchstore store;
    Readreport report;
};

// Reads the given text into a fresh store; the report is kept as Readlaunchlog returns it, with no
// check for failure here.
Loadedlog Load(std::string_view text)
{
    Textsource source(text);
    Loadedlog log;
    log.report = Readlaunchlog(source, log.store);
    return log;
}

// Taken by value so the two header lines can be put in front without touching the caller's vector.
std::string Logtext(std::vector<std::string> lines)
{
    lines.insert(lines.begin(), {"#Launch Tag  Launch Date (UTC)", test::Publishedheader()});
    return test::Linelist(std::move(lines)).Text();
}

// A continuation line: a further payload of the launch before.
std::string Furtherpayload(std::string_view cospar, std::string_view name)
{
    // The first three fields (tag, date, time) are left blank, which is what makes the line a
    // continuation. Only COSPAR id and name are set, so the payload table shows empty fields where
    // the first line had them, apart from the reference, which it takes from the line before.
    return Publishedline{"", "", "", cospar, name, "", "", "", "", "", "", ""}.Text();
}

// Four launches: one with three payloads, one that failed, one whose date is not a calendar
// date, one with a vehicle in lower case and a payload name in Latin-1.
std::string Fixturelog()
{
    // Seven records make four launches. The file order (2001, 1999, 2001, 2005) is not the date
    // order, so every sort case below differs from the order of the rows as loaded.
    return Logtext({
        Publishedline{"2001-A01", "2001 Jan  5", "1200", "2001-A01A", "Alpha", "", "S1", "Kite-1", "K1-1",
                      "Island Spaceport", "S", "R1"}.Text(),
        Furtherpayload("2001-A01B", "Beta"),
        Furtherpayload("2001-A01C", "Gamma Probe"),
        Publishedline{"1999-A01", "1999 Mar  3", "0800", "1999-A01A", "Delta", "", "S2", "Aster", "A-1",
                      "Northfield", "F", "R2"}.Text(),
        Publishedline{"2001-A02", "2001 Feb 30", "0100", "2001-A02A", "Eta", "", "S3", "Kite-2", "K2-1",
                      "Island Spaceport", "S", "R3"}.Text(),
        Publishedline{"2005-A01", "2005 Jul  1", "2359", "2005-A01A", "Epsilon", "Orig", "S4", "aster heavy",
                      "AH-1", "Coastal", "S", "R4"}.Text(),
        Furtherpayload("2005-A01B", "Zeta Caf\xe9"),
    });
}

// Reads the display text of one column in every row, in the order the model shows the rows at that
// moment.
QStringList Column(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts << model.index(row, column).data().toString();
    }
    return texts;
}

QStringList Ids(const Launchtablemodel& model)
{
    return Column(model, Launchtablemodel::Id);
}

// Reads the display text of every column in one row.
QStringList Row(const QAbstractItemModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) {
        texts << model.index(row, column).data().toString();
    }
    return texts;
}

// log is declared before model, so the store and the report are filled before the model's
// constructor reads them.
class Launchtable : public ::testing::Test {
protected:
    Loadedlog log = Load(Fixturelog());
    // Logdates gives the log's own text for the bad dates, here "2001 Feb 30", so the model can
    // show that text where the store has no calendar date.
    Launchtablemodel model{log.store, Logdates(log.report.Baddates, log.report.Columns)};
};

TEST_F(Launchtable, ShowsOneRowPerLaunchInFileOrderWithItsColumns)
{
    ASSERT_FALSE(log.report.Failure);
    // Seven records: the first launch has three, and each of the other launches has one, except
    // 2005-A01, which has two.
    ASSERT_EQ(log.store.size(), 7u);
    EXPECT_EQ(model.Launchcount(), 4u);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 8);
    const QStringList headers{"Id", "Date", "Time", "Vehicle", "Serial number", "Site", "Success", "Payloads"};
    for (int column = 0; column < model.columnCount(); ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]);
    }
    // A date that is not a calendar date shows as the log gave it.
    const QStringList rows[] = {
        {"2001-A01", "2001.01.05", "12:00", "Kite-1", "K1-1", "Island Spaceport", "yes", "3"},
        {"1999-A01", "1999.03.03", "08:00", "Aster", "A-1", "Northfield", "no", "1"},
        {"2001-A02", "2001 Feb 30", "01:00", "Kite-2", "K2-1", "Island Spaceport", "yes", "1"},
        {"2005-A01", "2005.07.01", "23:59", "aster heavy", "AH-1", "Coastal", "yes", "2"},
    };
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(Row(model, row), rows[row]) << "row " << row;
    }
    // Row 2 is 2001-A02, whose date is Feb 30, so the model gives it year 0 and leaves it out of
    // the span.
    EXPECT_EQ(model.Year(2), 0) << "a launch without a date has no year";
    EXPECT_EQ(model.Yearspan(), (Yearrange{1999, 2005}));
}

TEST_F(Launchtable, ALaunchWithSeveralPayloadsListsThemAll)
{
    // Rows map to record ranges in the store: row 0 covers records 0–2 and row 3 covers records
    // 5–6. Row 4 does not exist, so it gives an empty range.
    EXPECT_EQ(model.Records(0), (Recordrange{0, 3}));
    EXPECT_EQ(model.Records(3), (Recordrange{5, 7}));
    EXPECT_EQ(model.Records(4), Recordrange{}) << "beyond the rows";

    Payloadtablemodel payloads(log.store);
    // A payload model starts empty until Showlaunch gives it a range.
    EXPECT_EQ(payloads.rowCount(), 0);
    payloads.Showlaunch(model.Records(0));
    ASSERT_EQ(payloads.rowCount(), 3);
    EXPECT_EQ(Row(payloads, 0), QStringList({"2001-A01A", "Alpha", "", "S1", "R1"}));
    EXPECT_EQ(Row(payloads, 1), QStringList({"2001-A01B", "Beta", "", "", "R1"})) << "the reference of the line before";
    EXPECT_EQ(Row(payloads, 2), QStringList({"2001-A01C", "Gamma Probe", "", "", "R1"}));

    payloads.Showlaunch(model.Records(3));
    ASSERT_EQ(payloads.rowCount(), 2);
    EXPECT_EQ(Row(payloads, 0), QStringList({"2005-A01A", "Epsilon", "Orig", "S4", "R4"}));
    EXPECT_EQ(payloads.index(1, Payloadtablemodel::Name).data().toString(), QString::fromUtf8("Zeta Caf\u00e9"))
        << "Latin-1 text that is not UTF-8";

    // End 99 is past the seven records, and the table shows no rows rather than records 5 and 6.
    payloads.Showlaunch({5, 99});
    EXPECT_EQ(payloads.rowCount(), 0) << "a range beyond the store shows nothing";
}

// name becomes the suffix of each instantiated test's name, through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
struct Sortcase {
    const char* name;
    int column;
    Qt::SortOrder order;
    QStringList ids;
};

class Launchsort : public Launchtable, public ::testing::WithParamInterface<Sortcase> {};

TEST_P(Launchsort, SortsStablyByTheColumn)
{
    const Sortcase& c = GetParam();
    // After each sort, sort(-1) must restore file order, so a sort changes only the view and not
    // the store.
    model.sort(c.column, c.order);
    EXPECT_EQ(Ids(model), c.ids);
    model.sort(-1);
    EXPECT_EQ(Ids(model), QStringList({"2001-A01", "1999-A01", "2001-A02", "2005-A01"})) << "file order again";
}

// Worked cases. TimeDown gives 23:59, 12:00, 08:00, 01:00. SiteUp gives Coastal, then the two
// Island Spaceport launches in file order, then Northfield. PayloadsUp gives 1, 1, 2, 3 with
// 1999-A01 before 2001-A02. PayloadsDown gives 3, 2, 1, 1 and still keeps 1999-A01 first, so a
// descending sort does not reverse equal keys.
INSTANTIATE_TEST_SUITE_P(
    Columns, Launchsort,
    ::testing::Values(
        Sortcase{"IdUp", Launchtablemodel::Id, Qt::AscendingOrder, {"1999-A01", "2001-A01", "2001-A02", "2005-A01"}},
        Sortcase{"IdDown", Launchtablemodel::Id, Qt::DescendingOrder, {"2005-A01", "2001-A02", "2001-A01", "1999-A01"}},
        // The launch without a date comes first.
        Sortcase{"DateUp", Launchtablemodel::Date, Qt::AscendingOrder, {"2001-A02", "1999-A01", "2001-A01", "2005-A01"}},
        Sortcase{"TimeDown", Launchtablemodel::Time, Qt::DescendingOrder, {"2005-A01", "2001-A01", "1999-A01", "2001-A02"}},
        // Letters compare without their case: "aster heavy" between "Aster" and "Kite-1".
        Sortcase{"VehicleUp", Launchtablemodel::Vehicle, Qt::AscendingOrder, {"1999-A01", "2005-A01", "2001-A01", "2001-A02"}},
        Sortcase{"SerialnumberUp", Launchtablemodel::Serialnumber, Qt::AscendingOrder, {"1999-A01", "2005-A01", "2001-A01", "2001-A02"}},
        // Equal keys keep their file order, upwards and downwards.
        Sortcase{"SiteUp", Launchtablemodel::Site, Qt::AscendingOrder, {"2005-A01", "2001-A01", "2001-A02", "1999-A01"}},
        Sortcase{"SuccessUp", Launchtablemodel::Success, Qt::AscendingOrder, {"1999-A01", "2001-A01", "2001-A02", "2005-A01"}},
        Sortcase{"SuccessDown", Launchtablemodel::Success, Qt::DescendingOrder, {"2001-A01", "2001-A02", "2005-A01", "1999-A01"}},
        Sortcase{"PayloadsUp", Launchtablemodel::Payloads, Qt::AscendingOrder, {"1999-A01", "2001-A02", "2005-A01", "2001-A01"}},
        Sortcase{"PayloadsDown", Launchtablemodel::Payloads, Qt::DescendingOrder, {"2001-A01", "2005-A01", "1999-A01", "2001-A02"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The filter is a text and an optional year range; {} leaves the years open.
struct Filtercase {
    const char* name;
    Launchfilter filter;
    QStringList ids;
};

class Launchfiltering : public Launchtable, public ::testing::WithParamInterface<Filtercase> {};

TEST_P(Launchfiltering, ShowsTheLaunchesThatMatch)
{
    const Filtercase& c = GetParam();
    model.Setfilter(c.filter);
    EXPECT_EQ(Ids(model), c.ids);
    // An empty filter shows every launch again.
    model.Setfilter({});
    EXPECT_EQ(model.rowCount(), 4) << "every launch again";
}

// Together these cases show the rules for text: it is trimmed, its case is ignored, and it is
// looked for in the id, vehicle, site and payload names, including those on continuation lines.
// The serial number is not searched.
INSTANTIATE_TEST_SUITE_P(
    Texts, Launchfiltering,
    ::testing::Values(
        Filtercase{"Blank", {"   ", {}}, {"2001-A01", "1999-A01", "2001-A02", "2005-A01"}},
        Filtercase{"IdIgnoringCase", {"2005-a", {}}, {"2005-A01"}},
        Filtercase{"Vehicle", {"kite", {}}, {"2001-A01", "2001-A02"}},
        Filtercase{"SiteIgnoringCase", {"NORTHFIELD", {}}, {"1999-A01"}},
        Filtercase{"PayloadOfAFurtherLine", {"gamma", {}}, {"2001-A01"}},
        Filtercase{"TrimmedText", {"  beta ", {}}, {"2001-A01"}},
        Filtercase{"Latin1PayloadName", {QString::fromUtf8("caf\u00e9"), {}}, {"2005-A01"}},
        Filtercase{"SerialNumberIsNotSearched", {"K1-1", {}}, {}},
        Filtercase{"Nothing", {"zzz", {}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The year range includes both ends (OneYear 2005–2005). With text as well, a launch must match
// both: "kite" finds 2001-A01 and 2001-A02, but 2001-A02 has no year.
INSTANTIATE_TEST_SUITE_P(
    Years, Launchfiltering,
    ::testing::Values(
        // A range leaves out the launch without a date.
        Filtercase{"Range", {"", Yearrange{1999, 2001}}, {"2001-A01", "1999-A01"}},
        Filtercase{"OneYear", {"", Yearrange{2005, 2005}}, {"2005-A01"}},
        Filtercase{"YearsWithoutLaunches", {"", Yearrange{2002, 2004}}, {}},
        Filtercase{"WithText", {"kite", Yearrange{2000, 2010}}, {"2001-A01"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sixty launches share one site and alternate between success and failure, so most sort keys are
// equal and an unstable sort would shuffle them.
TEST(Launchtablesort, ManyEqualKeysKeepTheirFileOrderBothWays)
{
    // Enough launches for a sort that is not stable to show it.
    std::vector<std::string> lines;
    QStringList fileorder;
    for (int n = 0; n < 60; ++n) {
        // The ids run from 1990-100 to 1990-159; each has three digits, so they are distinct and
        // stay the same width.
        const std::string id = "1990-" + std::to_string(100 + n);
        const std::string cospar = id + "A";
        lines.push_back(Publishedline{id, "1990 Jan  1", "0000", cospar, "P", "", "", "V", "N", "Same Site",
                                      n % 2 == 0 ? "S" : "F", "R"}.Text());
        fileorder << QString::fromStdString(id);
    }
    const Loadedlog log = Load(Logtext(lines));
    Launchtablemodel model(log.store);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        // Every site is equal, so both directions must give file order unchanged.
        model.sort(Launchtablemodel::Site, order);
        EXPECT_EQ(Ids(model), fileorder) << (order == Qt::AscendingOrder ? "up" : "down");
    }
    // Descending on success puts the even-numbered launches (S) first and the odd-numbered ones
    // after, each group in file order.
    model.sort(Launchtablemodel::Success, Qt::DescendingOrder);
    QStringList successesfirst;
    for (int n = 0; n < 60; n += 2) {
        successesfirst << fileorder[n];
    }
    for (int n = 1; n < 60; n += 2) {
        successesfirst << fileorder[n];
    }
    EXPECT_EQ(Ids(model), successesfirst);
}

TEST_F(Launchtable, SortAndFilterKeepEachOther)
{
    // The sort set before the filter still applies to the rows the filter leaves: 2001-A02 comes
    // before 2001-A01 by descending id.
    model.sort(Launchtablemodel::Id, Qt::DescendingOrder);
    model.Setfilter({"an", {}});  // Island Spaceport
    EXPECT_EQ(Ids(model), QStringList({"2001-A02", "2001-A01"}));
    // Payloads ascending: 2001-A02 has 1 and 2001-A01 has 3.
    model.sort(Launchtablemodel::Payloads, Qt::AscendingOrder);
    EXPECT_EQ(Ids(model), QStringList({"2001-A02", "2001-A01"}));
    model.sort(Launchtablemodel::Payloads, Qt::DescendingOrder);
    EXPECT_EQ(Ids(model), QStringList({"2001-A01", "2001-A02"}));
    EXPECT_EQ(model.Sortcolumn(), Launchtablemodel::Payloads);
}

TEST_F(Launchtable, SelectionsFollowTheirLaunchThroughSortAndFilter)
{
    // A persistent index on row 3 (2005-A01). The test expects the model to move it with its
    // launch when it sorts or filters, and to invalidate it when the launch is filtered out.
    const QPersistentModelIndex chosen = model.index(3, Launchtablemodel::Vehicle);  // 2005-A01
    model.sort(Launchtablemodel::Id, Qt::DescendingOrder);
    ASSERT_TRUE(chosen.isValid());
    EXPECT_EQ(chosen.row(), 0);
    EXPECT_EQ(chosen.column(), Launchtablemodel::Vehicle);
    // "aster" keeps 1999-A01 (Aster) and 2005-A01 (aster heavy), so the chosen launch stays.
    model.Setfilter({"aster", {}});
    ASSERT_TRUE(chosen.isValid());
    EXPECT_EQ(model.index(chosen.row(), 0).data().toString(), "2005-A01");
    model.Setfilter({"kite", {}});
    EXPECT_FALSE(chosen.isValid()) << "a launch filtered out leaves the selection";
}

TEST_F(Launchtable, ReloadReadsTheStoreAgainKeepingOrderAndTextButNotTheYears)
{
    model.sort(Launchtablemodel::Id, Qt::AscendingOrder);
    // Only 1999-A01 matches both the text "a" and the year range 1999–1999.
    model.Setfilter({"a", Yearrange{1999, 1999}});
    ASSERT_EQ(model.rowCount(), 1);

    // Replaces the fixture's store and report in place with three 1970 launches, while the model
    // still has the old rows.
    log = Load(Logtext({
        Publishedline{"1970-B02", "1970 May  1", "0000", "1970-B02A", "Sat A", "", "", "Vb", "1", "Sb", "S", "R"}.Text(),
        Publishedline{"1970-B01", "1970 Apr  1", "0000", "1970-B01A", "Sat B", "", "", "Vb", "2", "Sb", "F", "R"}.Text(),
        Publishedline{"1970-B03", "1970 Jun  1", "0000", "1970-B03A", "Other", "", "", "Vb", "3", "Sb", "S", "R"}.Text(),
    }));
    QSignalSpy changed(&model, &Launchtablemodel::Rowschanged);
    // Reload must emit Rowschanged once. The ascending id sort and the text "a" stay, but the year
    // range is dropped, so "a" matches Sat A and Sat B and not Other, giving B01 before B02.
    model.Reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Ids(model), QStringList({"1970-B01", "1970-B02"}));
    EXPECT_EQ(model.Filter(), (Launchfilter{"a", std::nullopt}));
    EXPECT_EQ(model.Yearspan(), (Yearrange{1970, 1970}));
}

TEST(Launchtableedges, AnEmptyStoreShowsNothingAndSortsAndFiltersWithoutHarm)
{
    // Every call below must work on zero records: no span, an empty range, an invalid cell, and no
    // chart counts.
    const Launchstore store;
    Launchtablemodel model(store);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.Launchcount(), 0u);
    EXPECT_EQ(model.Yearspan(), std::nullopt);
    EXPECT_EQ(model.Records(0), Recordrange{});
    EXPECT_FALSE(model.index(0, 0).data().isValid());
    model.sort(Launchtablemodel::Date, Qt::DescendingOrder);
    model.Setfilter({"x", Yearrange{1, 9999}});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(Countperyear(model).empty());
}

TEST(Launchtableedges, AStoppedLoadShowsTheRecordsItKept)
{
    // A launch line without a vehicle and no line before to give one stops the load there.
    Publishedline novehicle{"1961-A01", "1961 Mar  7", "0412", "1961-A01A", "X", "", "", "", "A-1", "Site", "S", "R"};
    // The first launch line has no vehicle and there is no line before to take one from, so the
    // report has Failure set and the store keeps nothing.
    const Loadedlog log = Load(Logtext({novehicle.Text()}));
    ASSERT_TRUE(log.report.Failure);
    const Launchtablemodel model(log.store);
    EXPECT_EQ(model.rowCount(), static_cast<int>(log.store.size()));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(Launchtableedges, RecordsBeforeTheFirstLaunchFormARowOfTheirOwn)
{
    // A tab in column 1 makes a launch line whose id is blank.
    std::string blankid = Publishedline{"", "1961 Mar  7", "0412", "1961-A00A", "Stray", "", "", "V", "N", "Site",
                                        "S", "R"}.Text();
    // Overwrites the first character of the line with a tab, giving the launch line with a blank
    // id described above.
    blankid[0] = '\t';
    const Loadedlog log = Load(Logtext({
        blankid,
        Publishedline{"1961-A01", "1961 Apr  7", "0412", "1961-A01A", "First", "", "", "V", "N", "Site", "S", "R"}.Text(),
    }));
    ASSERT_FALSE(log.report.Failure);
    ASSERT_EQ(log.store.size(), 2u);
    const Launchtablemodel model(log.store);
    // One real launch, but two rows: the record with the blank id gets its own row with an empty
    // id, covering record 0.
    EXPECT_EQ(model.Launchcount(), 1u);
    EXPECT_EQ(model.Unfilteredrows(), 2u);
    EXPECT_EQ(Ids(model), QStringList({"", "1961-A01"}));
    EXPECT_EQ(model.Records(0), (Recordrange{0, 1}));
    EXPECT_EQ(model.Records(1), (Recordrange{1, 2}));
}

// Launches per year as the store gives them, read from the stored date text ("DD.MM.YYYY").
std::map<int, Yearcount> Storecounts(const Launchstore& store)
{
    // Counts from the store alone, as an independent check on Countperyear. Continuation records
    // and launches with date code 0 are skipped.
    std::map<int, Yearcount> counts;
    for (std::size_t record = 0; record < store.size(); ++record) {
        if (!store.Startslaunch(record) || store.Datecode(record) == 0) {
            continue;
        }
        // Characters 6–9 of "DD.MM.YYYY" are the year: "05.01.2001" gives 2001.
        const int year = std::stoi(std::string(store.Text(record, Field::LaunchDate).substr(6, 4)));
        Yearcount& count = counts[year];
        count.year = year;
        // The condition picks which counter to increment; operator[] on the map has already made a
        // zeroed entry for a new year.
        ++(store.Success(record) ? count.successes : count.failures);
    }
    return counts;
}

// std::map iterates in ascending key order, so the values come out sorted by year.
std::vector<Yearcount> Values(const std::map<int, Yearcount>& counts)
{
    std::vector<Yearcount> values;
    for (const auto& [year, count] : counts) {
        values.push_back(count);
    }
    return values;
}

TEST(Chartcounts, EqualTheStoresLaunchesPerYearForTheSample)
{
    const Loadedlog log = Load(Readtextfile(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt"));
    const Launchtablemodel model(log.store);
    const std::vector<Yearcount> counts = Countperyear(model);
    // The sample log's counts per year must equal the store's own counts.
    EXPECT_EQ(counts, Values(Storecounts(log.store)));
    std::size_t dated = 0;
    for (const Yearcount& count : counts) {
        dated += count.launches();
    }
    // The launches in all years must add up to the launches minus those with bad dates, so each
    // dated launch is counted in exactly one year.
    EXPECT_EQ(dated, model.Launchcount() - log.report.Baddatecount) << "every launch with a date, once";
}

TEST_F(Launchtable, ChartCountsFollowTheFilter)
{
    // 2001 has one success: 2001-A02 also succeeded but has no year, so it is not counted.
    EXPECT_EQ(Countperyear(model), (std::vector<Yearcount>{{1999, 0, 1}, {2001, 1, 0}, {2005, 1, 0}}));
    model.Setfilter({"kite", {}});
    EXPECT_EQ(Countperyear(model), (std::vector<Yearcount>{{2001, 1, 0}}));
    model.Setfilter({"", Yearrange{2005, 2010}});
    EXPECT_EQ(Countperyear(model), (std::vector<Yearcount>{{2005, 1, 0}}));
    // Counts depend only on which rows the filter leaves, not on their order.
    model.sort(Launchtablemodel::Id, Qt::DescendingOrder);
    EXPECT_EQ(Countperyear(model), (std::vector<Yearcount>{{2005, 1, 0}})) << "order does not count";
}

TEST(Launchtableedges, ABlankTimeShowsAndSortsAsTheTablesHoldIt)
{
    const Loadedlog log = Load(Logtext({
        Publishedline{"2001-A01", "2001 Jan  5", "2359", "2001-A01A", "Alpha", "", "", "Kite", "K1", "Isle", "S", "R"}.Text(),
        Publishedline{"2001-A02", "2001 Jan  5", "", "2001-A02A", "Beta", "", "", "Kite", "K2", "Isle", "S", "R"}.Text(),
        Publishedline{"2001-A03", "2001 Jan  5", "0001", "2001-A03A", "Gamma", "", "", "Kite", "K3", "Isle", "S", "R"}.Text(),
        Publishedline{"2001-A04", "2001 Jan  5", "0000", "2001-A04A", "Delta", "", "", "Kite", "K4", "Isle", "S", "R"}.Text(),
    }));
    Launchtablemodel model(log.store);
    ASSERT_EQ(model.rowCount(), 4);
    // The blank time of 2001-A02 shows as 00:00, the same as the 0000 of 2001-A04.
    EXPECT_EQ(Column(model, Launchtablemodel::Time), QStringList({"23:59", "00:00", "00:01", "00:00"}))
        << "the time the scripts write for a blank one";
    // Both keys put the blank time before the explicit 0000, and all four share one date. The date
    // sort therefore orders by time within a day, and a blank time sorts lowest.
    for (const int column : {Launchtablemodel::Time, Launchtablemodel::Date}) {
        model.sort(column, Qt::AscendingOrder);
        EXPECT_EQ(Ids(model), QStringList({"2001-A02", "2001-A04", "2001-A03", "2001-A01"})) << "column " << column;
    }
}

TEST(Launchtableedges, BadDatesThatDoNotMatchTheLaunchesAreNotTaken)
{
    const Loadedlog log = Load(Fixturelog());
    ASSERT_EQ(log.report.Baddates.size(), 1u);
    EXPECT_EQ(Logdates(log.report.Baddates, log.report.Columns), std::vector<std::string>{"2001 Feb 30"});
    // A load that stopped on a line with a bad date reported one more than the launches kept.
    const Launchtablemodel model(log.store, {"2001 Feb 30", "2002 Feb 30"});
    EXPECT_EQ(model.index(2, Launchtablemodel::Date).data().toString(), "30.02.2001") << "as the store holds it";
}

TEST(Rowtext, TabSeparatedAndCsvHoldTheHeaderAndQuoteWhatTheyMust)
{
    struct Cell {
        const char* text;
        const char* tsv;
        const char* csv;
    };
    // Each cell gives its text and its expected output in both forms. Tab-separated text has no
    // quoting: a tab becomes a space, and CR and LF each become a space. CSV quotes a cell holding
    // a comma, a quote or a line break, doubles any quote inside it, and leaves a tab as it is.
    const Cell cells[] = {
        {"plain", "plain", "plain"},
        {"a,b", "a,b", "\"a,b\""},
        {"say \"hi\"", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "tab here", "tab\there"},
        {"two\r\nlines", "two  lines", "\"two\r\nlines\""},
        {"Caf\u00e9", "Caf\u00e9", "Caf\xc3\xa9"},
        {"", "", ""},
    };
    // One row with seven columns, one for each cell case; QStandardItemModel takes ownership of
    // the items set below.
    QStandardItemModel model(1, static_cast<int>(std::size(cells)));
    QString tsvheader;
    QByteArray csvheader;
    QString tsvrow;
    QByteArray csvrow;
    for (int column = 0; column < model.columnCount(); ++column) {
        const Cell& cell = cells[column];
        model.setHorizontalHeaderItem(column, new QStandardItem(QStringLiteral("H%1").arg(column)));
        model.setItem(0, column, new QStandardItem(QString::fromUtf8(cell.text)));
        const QString separator = column > 0 ? QStringLiteral("\t") : QString();
        tsvheader += separator + QStringLiteral("H%1").arg(column);
        csvheader += (column > 0 ? "," : "") + QByteArray("H") + QByteArray::number(column);
        tsvrow += separator + QString::fromUtf8(cell.tsv);
        csvrow += (column > 0 ? "," : "") + QByteArray(cell.csv);
    }
    // Tabseparated writes the header and then only the listed rows, each ending in "\n"; CSV lines
    // end in "\r\n".
    EXPECT_EQ(Tabseparated(model, {0}), tsvheader + "\n" + tsvrow + "\n");
    EXPECT_EQ(Tabseparated(model, {}), tsvheader + "\n") << "the header line alone";
    EXPECT_EQ(Commaseparated(model), csvheader + "\r\n" + csvrow + "\r\n");
}

TEST(Chartaxis, CountTicksAreWholeNumbersWithoutRepeats)
{
    struct Tickcase {
        std::size_t highest;
        int step;
        int top;
    };
    // The cases fit a step of 1, 2 or 5 times a power of ten, the smallest giving at most ten
    // intervals, with top the next multiple of the step. For 11, a step of 1 would need 11
    // intervals, so the step is 2 and top is 12. For 1234, the step is 200 and top is 1400, which
    // is seven intervals. Zero still gets top 1.
    const Tickcase cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {10, 1, 10}, {11, 2, 12}, {19, 2, 20},
        {21, 5, 25}, {50, 5, 50}, {51, 10, 60}, {99, 10, 100}, {101, 20, 120}, {1234, 200, 1400},
    };
    for (const Tickcase& c : cases) {
        const Countticks ticks = Countaxisticks(c.highest);
        EXPECT_EQ(ticks.step, c.step) << c.highest;
        EXPECT_EQ(ticks.top, c.top) << c.highest;
    }

    // The chart's axis: a tick at every step from 0, so the labels ("%d") never repeat.
    Launchchart chart;
    // The highest count is 1, so the axis runs from 0 to 1 with a tick interval of 1.
    chart.Showcounts({{1961, 1, 0}, {1962, 0, 1}});
    const QValueAxis& axis = chart.Countaxis();
    EXPECT_EQ(axis.tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(axis.tickAnchor(), 0.0);
    EXPECT_EQ(axis.tickInterval(), 1.0);
    EXPECT_EQ(axis.min(), 0.0);
    EXPECT_EQ(axis.max(), 1.0);
}

TEST(Chartbars, RunFromTheFirstYearToTheLastUnlessTheYearsAreFarApart)
{
    EXPECT_EQ(Chartbars({}), std::vector<Yearcount>{});
    // The missing year 2000 becomes a zero bar, so the bars run without gaps.
    EXPECT_EQ(Chartbars({{1999, 0, 1}, {2001, 1, 0}}),
              (std::vector<Yearcount>{{1999, 0, 1}, {2000, 0, 0}, {2001, 1, 0}}));
    EXPECT_EQ(Chartbars({{5, 1, 0}, {1999, 0, 1}}), (std::vector<Yearcount>{{5, 1, 0}, {1999, 0, 1}}))
        << "a stray year does not make two thousand bars";
}

TEST(Chartbars, HoverTextNamesTheYearAndItsNumbers)
{
    // Each noun is singular for a count of 1 and plural otherwise, including 0.
    EXPECT_EQ(Yearcounttext({1961, 2, 1}), "1961: 3 launches, 2 successes, 1 failure");
    EXPECT_EQ(Yearcounttext({2001, 1, 0}), "2001: 1 launch, 1 success, 0 failures");
}

TEST_F(Launchtable, TheChartShowsOneStackedBarPerYearAndTellsItOnHover)
{
    Launchchart chart;
    chart.resize(640, 400);
    // The chart is shown and later made active, because the tooltip checks below need a visible,
    // active window.
    chart.show();
    chart.Showcounts(Countperyear(model));
    // Chartbars fills 1999 to 2005, giving seven bars. Index 0 is 1999 and index 2 is 2001, and
    // the sums come to 3, the dated launches.
    ASSERT_EQ(chart.Bars().size(), 7u);  // 1999 to 2005
    EXPECT_EQ(chart.Successes().count(), 7);
    EXPECT_EQ(chart.Failures().count(), 7);
    EXPECT_EQ(chart.Successes().at(2), 1.0);  // 2001
    EXPECT_EQ(chart.Failures().at(0), 1.0);   // 1999
    EXPECT_EQ(chart.Successes().sum() + chart.Failures().sum(), 3.0);
    EXPECT_EQ(chart.Series().barSets().size(), 2);

    // A window becoming active hides any tooltip: let it be active first.
    chart.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chart));
    // Emits the series' hover signal directly, standing in for the pointer entering the 2001
    // success bar.
    emit chart.Series().hovered(true, 2, &chart.Successes());
    EXPECT_EQ(QToolTip::text(), "2001: 1 launch, 1 success, 0 failures");
    // The pointer rests on the bar: the view is asked for its tooltip, and the bar's stays.
    const QPoint inside = chart.viewport()->rect().center();
    // A tooltip request to the viewport must not replace or hide the bar's text.
    QHelpEvent request(QEvent::ToolTip, inside, chart.viewport()->mapToGlobal(inside));
    QApplication::sendEvent(chart.viewport(), &request);
    QTest::qWait(500);  // a hidden tooltip goes after 300 ms
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "2001: 1 launch, 1 success, 0 failures");
    emit chart.Series().hovered(false, 2, &chart.Successes());
    // Leaving the bar must hide the tooltip; the wait allows up to 5 s.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    // With no counts, the bar sets are cleared and the title says there is no launch with a date.
    chart.Showcounts({});
    EXPECT_EQ(chart.Successes().count(), 0);
    EXPECT_EQ(chart.chart()->title(), "Launches per year: no launch with a date");
}

} // namespace
} // namespace skyledger
