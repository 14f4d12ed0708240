/*
 * Tests the SQL script that Makesql writes for a list of Satz records in each Sqldialect. The
 * helpers build the expected text: Script runs Makesql into a Stringsink, Lines splits the result
 * at CR LF, and Rows keeps only the insert lines between the dialect's start of transaction and
 * COMMIT. The cases cover each dialect's fixed statements and how Rowcounter numbers launches and
 * payloads. They also cover how Sqlvalue quotes text, how Formatdatecode writes dates, and that
 * Scripthead, the rows and Scripttail arrive at a sink in bounded pieces.
 */
#include "sql/sqlscript.h"

#include "tests/support/casename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace skyledger {
namespace {

using enum Sqldialect;

// The whole script for these records, collected in memory so that tests can compare it as one
// string.
std::string Script(const std::vector<Satz>& records, Sqldialect dialect)
{
    Stringsink sink;
    Makesql(records, dialect, sink);
    return sink.text;
}

// Every statement followed by CR LF, as the script file holds them.
std::string Joined(const std::vector<std::string>& statements)
{
    std::string text;
    for (const auto& statement : statements) {
        text.append(statement).append("\r\n");
    }
    return text;
}

// Splits at each CR LF. A text that ends in CR LF gives no empty last line, so the result lines up
// one for one with the statements given to Joined.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Written as one statement with CR LF inside, so Lines turns it into 10 lines: the CREATE line, 8
// columns and the closing ");".
const std::string Rockettable =
    "CREATE TABLE IF NOT EXISTS rocket (\r\n"
    "  Launchid VarChar(12) NOT NULL,\r\n"
    "  LaunchDate Date NOT NULL,\r\n"
    "  LaunchTime time NOT NULL,\r\n"
    "  LaunchVehicle VarChar(20) NOT NULL,\r\n"
    "  Launchnumber VarChar(16) NOT NULL,\r\n"
    "  Launchsite VarChar(21) NOT NULL,\r\n"
    "  Success Bit NOT NULL,\r\n"
    "  Lid integer primary key\r\n"
    ");";
// Also 10 lines. Its foreign key on rocket is why every dialect drops payloads before rocket.
const std::string Payloadstable =
    "CREATE TABLE IF NOT EXISTS payloads (\r\n"
    "  Cospar VarChar(15) NOT NULL,\r\n"
    "  Payload VarChar(30) NOT NULL,\r\n"
    "  Originalname VarChar(25) NOT NULL,\r\n"
    "  Satcat VarChar(28) NOT NULL,\r\n"
    "  Ref VarChar(94) NOT NULL,\r\n"
    "  pid integer primary key,\r\n"
    "  lid integer NOT NULL,\r\n"
    "  foreign key (lid) references rocket(lid)\r\n"
    ");";

// Removes the first " IF NOT EXISTS" (14 characters) for the MSSQL form of a table statement.
std::string Withoutifnotexists(std::string table)
{
    return table.replace(table.find(" IF NOT EXISTS"), 14, "");
}

// The tail every dialect shares: the commit comes before the three indexes, so Rows ends at this
// first line.
const std::vector<std::string> Indexes = {
    "COMMIT;", "CREATE INDEX rockindex ON rocket (LaunchVehicle);",
    "CREATE INDEX payloadindex ON payloads (Payload);",
    "CREATE INDEX alternatenameindex ON payloads (Originalname);"};

// Appends the parts in the order given.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One dialect and the statements an empty store must give for it; name becomes the test's name.
struct Dialectcase {
    const char* name;
    Sqldialect dialect;
    std::vector<std::string> script;
};

class Emptystorescripttest : public testing::TestWithParam<Dialectcase> {};

// With no records the script is head and tail only, and it must match line for line, including the
// CR LF after each statement.
TEST_P(Emptystorescripttest, HasEveryStatementOfTheDialectAndNoRows)
{
    EXPECT_EQ(Script({}, GetParam().dialect), Joined(GetParam().script));
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, Emptystorescripttest,
    testing::Values(
        Dialectcase{"MySQL", MySQL,
                    Concat({{"SET NAMES latin1;", "Drop Database if exists Skyledger;", "Create Database Skyledger;", "Use Skyledger;",
                             "DROP TABLE if exists payloads;", "DROP TABLE if exists rocket;", Rockettable,
                             Payloadstable, "START TRANSACTION;"},
                            Indexes})},
        Dialectcase{"SQLite", SQLite,
                    Concat({{"DROP TABLE if exists payloads;", "DROP TABLE if exists rocket;", Rockettable,
                             Payloadstable, "begin;"},
                            Indexes})},
        // SQL Server: no semicolon after IF, GO alone, no IF NOT EXISTS, BEGIN TRANSACTION
        Dialectcase{"MSSQL", MSSQL,
                    Concat({{"IF not exists(SELECT * FROM sys.databases WHERE name = 'Skyledger')",
                             "CREATE DATABASE Skyledger;", "GO", "Use Skyledger;",
                             "IF exists(SELECT * FROM sys.tables WHERE name = 'payloads')", "DROP TABLE payloads",
                             "GO", "IF exists(SELECT * FROM sys.tables WHERE name = 'rocket')", "DROP TABLE rocket",
                             "GO", Withoutifnotexists(Rockettable), Withoutifnotexists(Payloadstable),
                             "BEGIN TRANSACTION;"},
                            Indexes})}),
    [](const auto& info) { return std::string(info.param.name); });

// A record with fixed field values, so that only the launch id and payload differ between rows. A
// LaunchTime of "  :  " is written as '00:00'.
Satz Record(std::string_view launchid, std::string_view payload)
{
    Satz record;
    record.Launchid.assign(launchid);
    record.LaunchTime.assign("  :  ");
    record.Cospar.assignfield("2001-001A");
    record.Payload.assignfield(payload);
    record.Originalname.assignfield("");
    record.Satcat.assignfield("S1");
    record.LaunchVehicle.assignfield("Carrier 1");
    record.Launchnumber.assignfield("N2");
    record.Launchsite.assignfield("Site 3");
    record.Ref.assignfield("Ref");
    record.DateCode = 36925;  // 3 February 2001
    record.Success = true;
    return record;
}

// The rows of the script: the lines between the start of the transaction and the commit.
std::vector<std::string> Rows(const std::vector<Satz>& store, Sqldialect dialect = MySQL)
{
    // For an empty store, start + 1 equals commit and the result is empty.
    const auto lines = Lines(Script(store, dialect));
    const auto start = std::find(lines.begin(), lines.end(), std::string(Traits(dialect).starttransaction));
    const auto commit = std::find(lines.begin(), lines.end(), std::string("COMMIT;"));
    return {start + 1, commit};
}

// The rocket row ends with Success as 1 and launch number 1. Each payload row ends with its record
// index (0, 1) and the launch it belongs to (1), and the empty Originalname is written as ''.
TEST(Insertrows, ALaunchRowComesRightBeforeItsFirstPayload)
{
    const std::vector<Satz> store{Record("A1", "Sat A"), Record("", "Sat B")};
    EXPECT_EQ(Rows(store), (std::vector<std::string>{
                               "INSERT INTO rocket VALUES ('A1','2001.02.03','00:00','Carrier 1','N2','Site 3',1,1);",
                               "INSERT INTO payloads VALUES ('2001-001A','Sat A','','S1','Ref',0,1);",
                               "INSERT INTO payloads VALUES ('2001-001A','Sat B','','S1','Ref',1,1);"}));
}

// The trace: the orphan gets index 0 and launch 0, A1 gets index 1 and launch 1, Sat B gets index
// 2 and launch 1, and B2 gets index 3 and launch 2. That makes 2 rocket rows plus 4 payload rows,
// which is 6.
TEST(Insertrows, NumbersLaunchesFromOneAndPayloadsByRecord)
{
    auto failed = Record("B2", "Sat C");
    failed.Success = false;
    failed.LaunchTime.assign("19:28");
    // A Launchid of " \t" is blank, so the first record starts no launch.
    const std::vector<Satz> store{Record(" \t", "Orphan"), Record("A1", "Sat A"), Record("", "Sat B"), failed};
    const auto rows = Rows(store);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "INSERT INTO payloads VALUES ('2001-001A','Orphan','','S1','Ref',0,0);")
        << "a record before any launch belongs to launch 0";
    EXPECT_TRUE(rows[1].ends_with(",1,1);"));
    EXPECT_TRUE(rows[3].ends_with(",2,1);"));
    EXPECT_EQ(rows[4], "INSERT INTO rocket VALUES ('B2','2001.02.03','19:28','Carrier 1','N2','Site 3',0,2);");
    EXPECT_TRUE(rows[5].ends_with(",3,2);"));
}

// Only the outer blanks are trimmed, so " 5: 7" keeps its inner space. A time of blanks and a
// colon becomes '00:00', while an empty or all-blank time is written as '-'.
TEST(Insertrows, TimesAreTrimmedAndABlankTimeIsMidnight)
{
    for (const auto& [stored, written] : std::vector<std::pair<std::string, std::string>>{
             {"  :  ", "'00:00'"}, {":", "'00:00'"}, {"19:28", "'19:28'"}, {" 5: 7", "'5: 7'"}, {"", "'-'"}, {"  ", "'-'"}}) {
        auto record = Record("A1", "X");
        record.LaunchTime.assign(stored);
        EXPECT_NE(Rows({record})[0].find(",'2001.02.03'," + written + ","), std::string::npos) << stored;
    }
}

// The text, the dialect and the exact literal Sqlvalue must return.
struct Valuecase {
    std::string_view text;
    Sqldialect dialect;
    std::string_view literal;
};

class Sqlvaluetest : public testing::TestWithParam<Valuecase> {};

TEST_P(Sqlvaluetest, QuotesTheText)
{
    EXPECT_EQ(Sqlvalue(GetParam().text, GetParam().dialect), GetParam().literal);
}

// The cases show that quotes are doubled, empty text is '-' and all blanks give ''. Control bytes
// and outer blanks are trimmed, and a backslash is doubled only for MySQL. Bytes above 127 and
// statement text such as ";DROP" stay inside the literal unchanged.
INSTANTIATE_TEST_SUITE_P(
    Literals, Sqlvaluetest,
    testing::Values(Valuecase{"Kid's Sat", MySQL, "'Kid''s Sat'"},
                    Valuecase{"'a''", SQLite, "'''a'''''"},
                    Valuecase{"", MySQL, "'-'"},
                    Valuecase{"   ", MySQL, "''"},
                    Valuecase{" \t\x01x\x1f ", SQLite, "'x'"},
                    Valuecase{" in ner ", SQLite, "'in ner'"},
                    Valuecase{"Ven{\\mu}s", MySQL, "'Ven{\\\\mu}s'"},
                    Valuecase{"Ven{\\mu}s", SQLite, "'Ven{\\mu}s'"},
                    Valuecase{"Ven{\\mu}s", MSSQL, "'Ven{\\mu}s'"},
                    Valuecase{"end\\", MySQL, "'end\\\\'"},
                    Valuecase{"end\\", SQLite, "'end\\'"},
                    Valuecase{"\\'", MySQL, "'\\\\'''"},
                    Valuecase{"a;DROP TABLE x;--", MySQL, "'a;DROP TABLE x;--'"},
                    Valuecase{"M\xfcller\xa0", MySQL, "'M\xfcller\xa0'"}),
    [](const auto& info) {
        // Casename keeps only ASCII letters and digits, so "MySQL Kid's Sat" with index 0 becomes
        // "MySQL_Kid_s_Sat_0".
        return test::Casename(std::string(Traits(info.param.dialect).name) + " " + std::string(info.param.text), info.index);
    });

// Day 0 is 1899.12.30 and years keep four digits ("0057"). A fraction of a day is dropped, so
// 21097.75 gives the same date as 21097.
TEST(Formatdatecode, WritesYearMonthDay)
{
    EXPECT_EQ(Formatdatecode(0), "1899.12.30");
    EXPECT_EQ(Formatdatecode(21097), "1957.10.04");
    EXPECT_EQ(Formatdatecode(-672862), "0057.10.05");
    EXPECT_EQ(Formatdatecode(2958465), "9999.12.31");
    EXPECT_EQ(Formatdatecode(21097.75), "1957.10.04");
}

// Running the same records twice must give the same script.
TEST(Makesql, DialectsDifferOnlyInTheirGroups)
{
    const std::vector<Satz> store{Record("A1", "Sat A"), Record("", "Sat B")};
    EXPECT_EQ(Script(store, MySQL), Script(store, MySQL)) << "the script depends on nothing but the records";

    const auto mysql = Lines(Script(store, MySQL));
    const auto sqlite = Lines(Script(store, SQLite));
    // For MySQL the count is 4 database lines, 2 drops, 20 table lines, the start of the
    // transaction, 3 rows (A1's launch and two payloads) and 4 tail lines, which makes 34. SQLite
    // lacks only the 4 database lines, so it has 30.
    ASSERT_EQ(mysql.size(), 4u + 2u + 20u + 1u + 3u + 4u);
    ASSERT_EQ(sqlite.size(), mysql.size() - 4u);
    auto expected = sqlite;
    // In SQLite's lines, index 22 is "begin;", right after the 2 drops and 20 table lines. Put
    // MySQL's statement there and the rest must match MySQL's lines from its fifth line on.
    expected[22] = "START TRANSACTION;";
    EXPECT_EQ(std::vector<std::string>(mysql.begin() + 4, mysql.end()), expected);
    // MSSQL has 4 database lines and 3 groups of IF, DROP and GO (6 lines) before the same 20 + 1
    // + 3 + 4.
    EXPECT_EQ(Lines(Script(store, MSSQL)).size(), 4u + 6u + 20u + 1u + 3u + 4u);
}

// Counts what reaches it and how.
class Piecesink final : public Bytesink {
public:
    // Keeps every byte received, the size of the largest single write and the number of writes.
    void Write(std::string_view bytes) override
    {
        text.append(bytes);
        largest = std::max(largest, bytes.size());
        ++writes;
    }
    std::string text;
    std::size_t largest = 0;
    int writes = 0;
};

TEST(Scriptwriter, HandsTheScriptOnInBoundedPieces)
{
    // 20000 records are enough to make the script larger than one write of the buffer.
    const std::vector<Satz> store(20000, Record("A1", "Sat A"));
    Piecesink sink;
    Makesql(store, SQLite, sink);
    EXPECT_EQ(sink.text, Script(store, SQLite));
    EXPECT_GT(sink.writes, 2);
    // 1 << 21 is 2097152 bytes. Every single write must be smaller than that.
    EXPECT_LT(sink.largest, std::size_t{1} << 21) << "the buffer stays near a mebibyte";
    EXPECT_TRUE(sink.text.starts_with("DROP TABLE if exists payloads;\r\n"));
    EXPECT_TRUE(sink.text.ends_with("CREATE INDEX alternatenameindex ON payloads (Originalname);\r\n"));
}

// The head and tail built on their own must join into exactly the script of an empty store, for
// each dialect in Dialects.
TEST(Scriptwriter, HeadAndTailAreTheStatementsAroundTheRows)
{
    for (const auto& traits : Dialects) {
        EXPECT_EQ(Scripthead(traits.dialect) + Scripttail(traits.dialect), Script({}, traits.dialect)) << traits.name;
    }
}

// Outer blanks around a Launchid still start a launch, as " A1 " shows. The index counts every
// record, so the record after the orphan has index 1.
TEST(Rowcounter, NumbersLaunchesFromOneAndRecordsFromZero)
{
    Rowcounter counter;
    const auto orphan = counter.Next(Record("", "x"));
    EXPECT_FALSE(orphan.startslaunch);
    EXPECT_EQ(orphan.launch, 0);
    const auto first = counter.Next(Record(" A1 ", "x"));
    EXPECT_TRUE(first.startslaunch);
    EXPECT_EQ(first.launch, 1);
    EXPECT_EQ(first.index, 1);
    const auto blank = counter.Next(Record(" \t", "x"));
    EXPECT_FALSE(blank.startslaunch) << "a Launchid of blanks starts no launch";
    EXPECT_EQ(blank.launch, 1);
    EXPECT_EQ(blank.index, 2);
}

} // namespace
} // namespace skyledger
