// The SQLite databases the program builds itself - `--db sqlite:`, `--sqlite-db` and the window's
// Export to Database - hold their dates as SQLite's date functions read them: launches per year
// counted in SQL are the data window's chart.
#include "app/dataviewchart.h"
#include "app/dataviewmodel.h"
#include "app/exportdialog.h"
#include "common/textfile.h"
#include "import/launchstore.h"
#include "tests/robustness/childprocess.h"
#include "tests/support/tempfolder.h"

#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace skyledger {
namespace {

// Path of the sample launch log, joined at compile time from the source-folder macro and a
// literal. The chart and all three databases below are built from this one file.
const std::string Sample = SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt";

using Yearrows = std::vector<std::vector<std::string>>;

// The rows of `sql` as texts, NULL as "NULL".
Yearrows Query(const std::filesystem::path& database, const std::string& sql)
{
    // The database is opened read-only, so the check cannot change what it inspects. SQLite may
    // hand back a connection even when the open fails, so the connection is closed on that path
    // too. Closing a null handle does nothing.
    Yearrows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << database;
        return rows;
    }
    char* message = nullptr;
    // sqlite3_exec calls the captureless lambda once per result row, passing `rows` as its first
    // argument, and returning 0 lets it go on to the next row. SQL NULL arrives as a null pointer
    // and is stored as the text "NULL", so expected rows can name it: SELECT 1, NULL yields {{"1",
    // "NULL"}}.
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
            auto& row = static_cast<Yearrows*>(out)->emplace_back();
            for (int c = 0; c < columns; ++c) {
                row.emplace_back(values[c] != nullptr ? values[c] : "NULL");
            }
            return 0;
        },
        &rows, &message);
    // On an SQL error, sqlite3_exec sets `message` to a text that SQLite allocated. That text
    // fails the test and is then released with sqlite3_free, which does nothing for null.
    EXPECT_EQ(message, nullptr) << message;
    sqlite3_free(message);
    sqlite3_close(db);
    return rows;
}

// The chart's launches per year as rows of year, successes and failures.
Yearrows Chartrows(const Launchstore& store)
{
    // Each Yearcount becomes a row of three decimal texts, so the chart compares directly with
    // Query's rows. A year with 3 successes and 1 failure gives {year, "3", "1"}.
    const Launchtablemodel model(store);
    Yearrows rows;
    for (const Yearcount& count : Countperyear(model)) {
        rows.push_back({std::to_string(count.year), std::to_string(count.successes), std::to_string(count.failures)});
    }
    return rows;
}

TEST(Sqlitedates, EveryKindOfDatabaseCountsLaunchesPerYearAsTheChartDoes)
{
    test::Tempfolder folder;
    Launchstore store;
    {
        Textsource source(Readtextfile(Sample));
        (void)Readlaunchlog(source, store);
    }
    const Yearrows chart = Chartrows(store);
    // The sample must span more than five years, so the per-year comparison below covers several
    // groups rather than a near-empty chart.
    ASSERT_GT(chart.size(), 5u);

    const auto direct = folder / "direct.db";
    const auto beside = folder / "beside.db";
    const auto exported = folder / "exported.db";
    const std::string errors = (folder / "errors.txt").string();
    auto run = test::Runchild({SKYLEDGER_CLI, "-q", "--errors", errors, "--db", "sqlite:" + direct.string(), Sample});
    ASSERT_EQ(run.exitcode, 0) << run.err;
    // Second database: the command line writes a script with -o and, beside it, the SQLite file
    // named by --sqlite-db. Both runs share one errors file.
    run = test::Runchild({SKYLEDGER_CLI, "-q", "--errors", errors, "-o", (folder / "sky.sql").string(),
                          "--sqlite-db", beside.string(), Sample});
    ASSERT_EQ(run.exitcode, 0) << run.err;
    {
        // Third database: the window's export dialog. Exportnow returns while the export runs, so
        // qWaitFor turns the event loop until Working() is false, for at most 60 seconds, before
        // the result is read.
        Exportdialog dialog(store, folder.path());
        Dbfields fields;
        fields.kind = Dbkind::Sqlite;
        fields.database = exported.string();
        dialog.Setfields(fields);
        dialog.Exportnow();
        ASSERT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.Working(); }, 60000));
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.Statustext().toStdString();
    }

    // Each database gets the same three queries, traced with its file name. In the per-year query,
    // `Success = 1` is 1 or 0 for each row, so its sum counts successes. GROUP BY 1 and ORDER BY 1
    // group and sort by the year column, giving rows in the chart's year order.
    for (const auto& database : {direct, beside, exported}) {
        SCOPED_TRACE(database.filename().string());
        // strftime, date and julianday return NULL for a text they cannot read as a date. A count
        // of 0 therefore means every LaunchDate is in a form SQLite understands.
        EXPECT_EQ(Query(database, "SELECT count(*) FROM rocket WHERE strftime('%Y', LaunchDate) IS NULL OR "
                                  "date(LaunchDate) IS NULL OR julianday(LaunchDate) IS NULL"),
                  (Yearrows{{"0"}}));
        // The chart leaves out launches without a date, which hold 1899-12-30.
        EXPECT_EQ(Query(database, "SELECT CAST(strftime('%Y', LaunchDate) AS INTEGER), sum(Success = 1), "
                                  "sum(Success = 0) FROM rocket WHERE LaunchDate <> '1899-12-30' GROUP BY 1 "
                                  "ORDER BY 1"),
                  chart);
        // DISTINCT collapses the rows to one only when every LaunchTime has length 5 with ':' as
        // its third character (substr counts from 1), which is the HH:MM shape.
        EXPECT_EQ(Query(database, "SELECT DISTINCT length(LaunchTime), substr(LaunchTime, 3, 1) FROM rocket"),
                  (Yearrows{{"5", ":"}}))
            << "times stay HH:MM";
    }
}

} // namespace
} // namespace skyledger
