// Texts of the launch log that try to end a quoted value early: the script built from them
// must load as exactly the rows of the log, whatever the dialect.
#include "clisupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace skyledger::test {
namespace {

// A NUL ended the statement inside a quoted value, so the sqlite3 shell read the next line's
// text as SQL, and the database build failed with "unrecognized token".
std::string Hostilelog()
{
    std::string log = "#\r\n" + Publishedheader() + "\r\n";
    log += Publishedline{"H-1", "2001 Jan  5", "1928", "H-1A", std::string_view("Kid's\0Sat", 9), "O\\", "S1", "V\\",
                         "N", "Site", "S", "Ref"}
               .Text();
    log += "\r\n";
    log += Continuationline("x\\", "'); DROP TABLE rocket; --", "S2");
    log += "\r\n";
    return log;
}

struct Closedatabase {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};

std::vector<std::string> Column(sqlite3* db, const char* query)
{
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return values;
}

TEST(Hostiletext, ScriptHoldsNoNulInAnyDialect)
{
    Tempfolder folder;
    for (const char* dialect : {"mysql", "sqlite", "mssql"}) {
        const std::string script = Referencescript(folder, Hostilelog(), dialect);
        ASSERT_FALSE(script.empty()) << dialect;
        EXPECT_EQ(script.find('\0'), std::string::npos) << dialect;
        EXPECT_NE(script.find("'Kid''sSat'"), std::string::npos) << dialect;
    }
}

TEST(Hostiletext, DatabaseHoldsTheTextsAsTheyWere)
{
    Tempfolder folder;
    Writetext(folder / "in.txt", Hostilelog());
    const auto database = folder / "out.db";
    const Childresult result = Runchild({Cli, "-q", "--errors", (folder / "errors.txt").string(), "-o",
                                         (folder / "out.sql").string(), "--sqlite-db", database.string(),
                                         (folder / "in.txt").string()});
    ASSERT_EQ(result.exitcode, 0) << result.err;

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, Closedatabase> db(raw);
    EXPECT_EQ(Column(db.get(), "SELECT Payload FROM payloads ORDER BY pid"),
              (std::vector<std::string>{"Kid'sSat", "'); DROP TABLE rocket; --"}));
    EXPECT_EQ(Column(db.get(), "SELECT Cospar FROM payloads ORDER BY pid"), (std::vector<std::string>{"H-1A", "x\\"}));
    EXPECT_EQ(Column(db.get(), "SELECT LaunchVehicle FROM rocket"), std::vector<std::string>{"V\\"});
}

} // namespace
} // namespace skyledger::test
