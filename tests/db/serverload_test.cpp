// skyledger2sql-cli --db against real servers: PostgreSQL from scripts/postgres.sh
// (SKYLEDGER_POSTGRES_URL), MariaDB from scripts/mariadb.sh (SKYLEDGER_MARIADB_SOCKET), and SQLite
// files. Every test works in a database of its own, so tests run side by side on one server.
#include "common/textfile.h"
#include "common/utf8.h"
#include "db/batchloader.h"
#include "db/databaseload.h"
#include "db/dburl.h"

#include "tests/db/dbtestsupport.h"
#include "tests/db/tcpproxy.h"
#include "tests/robustness/childprocess.h"
#include "tests/support/launchlines.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mysql.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace skyledger {
namespace {

using test::Environment;
using test::Fixture;
using test::Row;
using test::Rows;
using test::Sample;
using test::Sourcefile;
using namespace std::chrono_literals;

// A name no other test uses at the same time.
std::string Freshname()
{
    return test::Freshname("t");
}

/// A database to load into: the URL for --db, queries that give rows of texts, and a way to end
/// the loader's connection from outside.
class Target {
public:
    virtual ~Target() = default;
    [[nodiscard]] virtual std::string Url() const = 0;
    virtual Rows Query(const std::string& sql) = 0;
    virtual void Execute(const std::string& sql) { (void)Query(sql); }
    /// Expressions that give a date as "YYYY.MM.DD", a time as "hh:mm" and the flag as 0 or 1.
    [[nodiscard]] virtual std::string Date(const char* column) const { return column; }
    [[nodiscard]] virtual std::string Time(const char* column) const { return column; }
    [[nodiscard]] virtual std::string Flag(const char* column) const { return column; }
    /// True once the loader is connected and has made its tables.
    virtual bool Loaderready() { return true; }
    /// Ends the loader's connection; false where there is none.
    virtual bool Killloader() { return false; }
    /// Tables of the database other than rocket and payloads.
    virtual Rows Othertables() { return {}; }
    /// The indexes of the two tables by their names (primary keys and the foreign key's own index
    /// left out), and the foreign keys as "table(column) -> table(column)".
    virtual Rows Indexes() = 0;
    virtual Rows Foreignkeys() = 0;
};

struct Pgclose {
    void operator()(PGconn* c) const noexcept { PQfinish(c); }
};

class Postgrestarget final : public Target {
public:
    explicit Postgrestarget(const std::string& serverurl) : database_(Freshname())
    {
        admin_.reset(PQconnectdb(serverurl.c_str()));
        if (PQstatus(admin_.get()) != CONNECTION_OK) {
            throw std::runtime_error("cannot connect to the test server: " + std::string(PQerrorMessage(admin_.get())));
        }
        Run(admin_.get(), "CREATE DATABASE " + database_);
        // postgresql:///skyledger?host=... with this test's database in place of skyledger.
        const auto slash = serverurl.find(":///");
        const auto query = serverurl.find('?');
        url_ = serverurl.substr(0, slash + 4) + database_ + serverurl.substr(query);
        connection_.reset(PQconnectdb(url_.c_str()));
        if (PQstatus(connection_.get()) != CONNECTION_OK) {
            throw std::runtime_error("cannot connect to " + url_);
        }
    }
    ~Postgrestarget() override
    {
        connection_.reset();
        PQclear(PQexec(admin_.get(), ("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").c_str()));
    }

    [[nodiscard]] std::string Url() const override { return url_; }
    Rows Query(const std::string& sql) override { return Run(connection_.get(), sql); }
    [[nodiscard]] std::string Date(const char* column) const override
    {
        return "to_char(" + std::string(column) + ", 'YYYY.MM.DD')";
    }
    [[nodiscard]] std::string Time(const char* column) const override
    {
        return "to_char(" + std::string(column) + ", 'HH24:MI')";
    }
    [[nodiscard]] std::string Flag(const char* column) const override { return std::string(column) + "::int"; }
    bool Loaderready() override
    {
        // Both fresh tables are being filled, each on a connection of its own.
        return Query("SELECT 1 FROM pg_stat_activity WHERE datname = '" + database_ +
                     "' AND application_name = 'skyledger2sql' AND query LIKE 'COPY %'")
                   .size() == 2;
    }
    bool Killloader() override
    {
        return !Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database_ +
                      "' AND application_name = 'skyledger2sql'")
                    .empty();
    }
    Rows Othertables() override
    {
        return Query("SELECT tablename FROM pg_tables WHERE schemaname = 'public' AND tablename NOT IN "
                     "('rocket', 'payloads') ORDER BY 1");
    }
    [[nodiscard]] const std::string& Database() const noexcept { return database_; }
    Rows Indexes() override
    {
        return Query("SELECT tablename, indexname FROM pg_indexes WHERE tablename IN ('rocket', 'payloads') "
                     "AND indexname NOT LIKE '%pkey' ORDER BY 1, 2");
    }
    Rows Foreignkeys() override
    {
        return Query("SELECT conrelid::regclass || '(' || a.attname || ') -> ' || confrelid::regclass || '(' || "
                     "b.attname || ')' FROM pg_constraint c JOIN pg_attribute a ON a.attrelid = c.conrelid AND "
                     "a.attnum = c.conkey[1] JOIN pg_attribute b ON b.attrelid = c.confrelid AND b.attnum = "
                     "c.confkey[1] WHERE c.contype = 'f'");
    }

private:
    static Rows Run(PGconn* connection, const std::string& sql)
    {
        const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection, sql.c_str()), PQclear);
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            throw std::runtime_error(sql + ": " + PQerrorMessage(connection));
        }
        Rows rows;
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            Row& row = rows.emplace_back();
            for (int c = 0; c < PQnfields(result.get()); ++c) {
                row.emplace_back(PQgetisnull(result.get(), r, c) ? "NULL" : PQgetvalue(result.get(), r, c));
            }
        }
        return rows;
    }

    std::string database_;
    std::string url_;
    std::unique_ptr<PGconn, Pgclose> admin_;
    std::unique_ptr<PGconn, Pgclose> connection_;
};

struct Mysqlclose {
    void operator()(MYSQL* c) const noexcept { mysql_close(c); }
};

class Mariadbtarget final : public Target {
public:
    explicit Mariadbtarget(std::string socket) : socket_(std::move(socket)), database_(Freshname())
    {
        connection_.reset(mysql_init(nullptr));
        mysql_optionsv(connection_.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (mysql_real_connect(connection_.get(), "localhost", "root", nullptr, nullptr, 0, socket_.c_str(), 0) ==
            nullptr) {
            throw std::runtime_error("cannot connect to the test server: " + std::string(mysql_error(connection_.get())));
        }
    }
    ~Mariadbtarget() override
    {
        const std::string drop = "DROP DATABASE IF EXISTS " + database_;
        mysql_real_query(connection_.get(), drop.data(), drop.size());
    }

    [[nodiscard]] std::string Url() const override
    {
        return "mariadb://root@localhost/" + database_ + "?socket=" + socket_;
    }
    Rows Query(const std::string& sql) override
    {
        MYSQL* mysql = connection_.get();
        if (mysql_select_db(mysql, database_.c_str()) != 0 && mysql_errno(mysql) != 1049) {
            throw std::runtime_error(mysql_error(mysql));
        }
        if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
            throw std::runtime_error(sql + ": " + mysql_error(mysql));
        }
        Rows rows;
        MYSQL_RES* result = mysql_store_result(mysql);
        if (result == nullptr) {
            return rows;
        }
        const unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW values = mysql_fetch_row(result)) {
            const unsigned long* lengths = mysql_fetch_lengths(result);
            Row& row = rows.emplace_back();
            for (unsigned c = 0; c < columns; ++c) {
                row.emplace_back(values[c] == nullptr ? std::string("NULL") : std::string(values[c], lengths[c]));
            }
        }
        mysql_free_result(result);
        return rows;
    }
    [[nodiscard]] std::string Date(const char* column) const override
    {
        return "DATE_FORMAT(" + std::string(column) + ", '%Y.%m.%d')";
    }
    [[nodiscard]] std::string Time(const char* column) const override
    {
        return "TIME_FORMAT(" + std::string(column) + ", '%H:%i')";
    }
    [[nodiscard]] std::string Flag(const char* column) const override { return std::string(column) + " + 0"; }
    bool Loaderready() override
    {
        return !Query("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + database_ +
                      "' AND TABLE_NAME LIKE 'payloads\\_skyledger\\_new\\_%'")
                    .empty();
    }
    bool Killloader() override
    {
        const Rows ids = Query("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" + database_ +
                               "' AND ID <> CONNECTION_ID()");
        for (const Row& id : ids) {
            Execute("KILL " + id[0]);
        }
        return !ids.empty();
    }
    Rows Othertables() override
    {
        return Query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + database_ +
                     "' AND TABLE_NAME NOT IN ('rocket', 'payloads') ORDER BY 1");
    }
    Rows Indexes() override
    {
        return Query("SELECT DISTINCT TABLE_NAME, INDEX_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                     database_ + "' AND INDEX_NAME NOT IN ('PRIMARY', 'lid') ORDER BY 1, 2");
    }
    Rows Foreignkeys() override
    {
        return Query("SELECT CONCAT(TABLE_NAME, '(', COLUMN_NAME, ') -> ', REFERENCED_TABLE_NAME, '(', "
                     "REFERENCED_COLUMN_NAME, ')') FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = '" +
                     database_ + "' AND REFERENCED_TABLE_NAME IS NOT NULL");
    }
    [[nodiscard]] const std::string& Socket() const noexcept { return socket_; }
    [[nodiscard]] const std::string& Database() const noexcept { return database_; }

private:
    std::string socket_;
    std::string database_;
    std::unique_ptr<MYSQL, Mysqlclose> connection_;
};

class Sqlitetarget final : public Target {
public:
    Sqlitetarget() : file_(folder_ / "sky.db") {}
    [[nodiscard]] std::string Url() const override { return "sqlite:" + file_.string(); }
    Rows Query(const std::string& sql) override
    {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(file_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(raw);
            throw std::runtime_error("cannot open " + file_.string());
        }
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(raw));
        }
        Rows rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(text == nullptr ? "NULL" : text);
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }
    /// SQLite's own date function reads the dates the load writes ("YYYY-MM-DD").
    [[nodiscard]] std::string Date(const char* column) const override
    {
        return "strftime('%Y.%m.%d', " + std::string(column) + ")";
    }
    Rows Indexes() override
    {
        return Query("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY 1, 2");
    }
    Rows Foreignkeys() override
    {
        return Query("SELECT 'payloads(' || \"from\" || ') -> ' || \"table\" || '(' || \"to\" || ')' FROM "
                     "pragma_foreign_key_list('payloads')");
    }
    /// The load builds its database in a hidden file beside the target.
    bool Loaderready() override
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().filename().string().starts_with(".sky.db.")) {
                return true;
            }
        }
        return false;
    }
    /// Every file beside the database: a temporary file a load left behind too.
    Rows Othertables() override
    {
        Rows rows;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "sky.db") {
                rows.push_back({name});
            }
        }
        return rows;
    }

private:
    test::Tempfolder folder_;
    std::filesystem::path file_;
};

enum class Server { Postgresql, Mariadb, Sqlite };

std::string Name(Server server)
{
    switch (server) {
    case Server::Postgresql: return "PostgreSQL";
    case Server::Mariadb: return "MariaDB";
    case Server::Sqlite: return "SQLite";
    }
    return {};
}

class Serverload : public testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        switch (GetParam()) {
        case Server::Postgresql: {
            const std::string url = Environment("SKYLEDGER_POSTGRES_URL");
            if (url.empty()) {
                GTEST_SKIP() << "SKYLEDGER_POSTGRES_URL is not set: run the tests under scripts/postgres.sh run "
                                "(scripts/test.sh does)";
            }
            target_ = std::make_unique<Postgrestarget>(url);
            break;
        }
        case Server::Mariadb: {
            const std::string socket = Environment("SKYLEDGER_MARIADB_SOCKET");
            if (socket.empty()) {
                GTEST_SKIP() << "SKYLEDGER_MARIADB_SOCKET is not set: run the tests under scripts/mariadb.sh run "
                                "(scripts/test.sh does)";
            }
            target_ = std::make_unique<Mariadbtarget>(socket);
            break;
        }
        case Server::Sqlite: target_ = std::make_unique<Sqlitetarget>(); break;
        }
    }

    /// Runs the command line with `arguments` after the program, `before` in front of it (such as
    /// /usr/bin/env and variables).
    test::Childresult Cli(const std::vector<std::string>& arguments, std::vector<std::string> before = {})
    {
        return test::Runcli(folder_.path(), arguments, std::move(before));
    }

    test::Childresult Load(const std::string& input)
    {
        return Cli({"-q", "--db", target_->Url(), input});
    }

    std::filesystem::path Logfile(const std::string& name, const std::string& text)
    {
        return test::Writelog(folder_.path(), name, text);
    }

    Rows Payloads()
    {
        return target_->Query("SELECT pid, lid, Cospar, Payload, Originalname, Satcat, Ref FROM payloads ORDER BY pid");
    }
    Rows Rockets()
    {
        return target_->Query("SELECT Lid, Launchid, " + target_->Date("LaunchDate") + ", " +
                              target_->Time("LaunchTime") + ", LaunchVehicle, Launchnumber, Launchsite, " +
                              target_->Flag("Success") + " FROM rocket ORDER BY Lid");
    }
    std::string Count(const char* table)
    {
        const Rows rows = target_->Query(std::string("SELECT COUNT(*) FROM ") + table);
        return rows.empty() ? "none" : rows[0][0];
    }

    test::Tempfolder folder_;
    std::unique_ptr<Target> target_;
};

// The texts that are hard to quote (a quote, backslashes inside and at the end, SQL that would
// run if a quote escaped) and 8-bit text, which arrives as its Windows-1252 characters.
TEST_P(Serverload, LoadsEveryValueAsTheScriptWould)
{
    const auto run = Load(Fixture);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const Rows payloads{
        {"0", "1", "2031-001A", "Kid's Sat", "O'Brien's ''Twin''", "S10001", "Ref; with semicolon"},
        {"1", "2", "2031-002A", "Venus (Ven{\\mu}s)", "Ends in backslash\\", "S10002", "C:\\logs\\2031\\"},
        {"2", "2", "2031-002B", "x'); DROP TABLE rocket; --", "\\'; --", "S10003", "C:\\logs\\2031\\"},
        {"3", "2", "2031-002C", "Caf\xc3\xa9 \xc3\x84\xc3\x96\xc3\x9c \xc3\x9f\xc3\xbf \xe2\x82\xac \xc2\xa7",
         "M\xc3\xbcnchen-\xc2\xb0", "S10004", "C:\\logs\\2031\\"},
        {"4", "3", "2031-003A", "Bad Date Sat", "", "S10005", "Errata"},
    };
    EXPECT_EQ(Payloads(), payloads);
    const Rows rockets{
        {"1", "2031-001", "2031.02.03", "00:00", "Aster*", "A-201", "Northfield Range LC-1", "1"},
        {"2", "2031-002", "2031.03.17", "08:15", "Corvid-2**", "C2-77", "Coastal Test Site 3", "0"},
        {"3", "2031-003", "1899.12.30", "23:59", "Tern 3B", "T3B-90", "Island Spaceport", "1"},
    };
    EXPECT_EQ(Rockets(), rockets);
    EXPECT_EQ(target_->Othertables(), Rows{});
}

TEST_P(Serverload, TablesHaveTheKeysAndIndexesOfTheScript)
{
    for (int load = 0; load < 2; ++load) {
        const auto run = Load(Fixture);
        ASSERT_EQ(run.exitcode, 0) << run.err;
        EXPECT_EQ(target_->Indexes(), (Rows{{"payloads", "alternatenameindex"},
                                            {"payloads", "payloadindex"},
                                            {"rocket", "rockindex"}}));
        EXPECT_EQ(target_->Foreignkeys(), (Rows{{"payloads(lid) -> rocket(" +
                                                 std::string(GetParam() == Server::Mariadb ? "Lid" : "lid") + ")"}}));
    }
}

// UTF-8 stays, a text that is not UTF-8 is read as Windows-1252, each field on its own; a field
// cut inside a character at its full width loses the piece.
TEST_P(Serverload, TextArrivesAsCharacters)
{
    const std::string fullwidth = std::string(29, 'A') + "\xc3\xa9";  // 31 bytes for a 30-byte field
    const test::Linelist log{
        "# Launch log in two encodings",
        test::Publishedheader(),
        test::Publishedline{"2031-010", "2031 Apr  1", "1200", "2031-010A", "Tiangong \xe5\xa4\xa9\xe5\xae\xab",
                            "Caf\xc3\xa9 \xe9", "S1", "Chang'e \xe2\x80\x94 5", "N1", "Wen\xc3\xa7hang",
                            "S", "Ref \xe2\x82\xac"}
            .Text(),
        test::Publishedline{"", "", "", "2031-010B", fullwidth, "\x93quoted\x94", "S2", "", "", "", "", ""}.Text(),
        // 15 bytes of a 16-wide serial number and 20 of a 21-wide site: their last character
        // was not cut off and stays.
        test::Publishedline{"2031-011", "2031 Apr  2", "1300", "2031-011A", "Short", "", "S3", "V",
                            "E             \xe8", "NIIP-5   LC1 Baikon\xe9", "S", "Ref"}
            .Text(),
    };
    const auto run = Load(Logfile("two.txt", log.Text()).string());
    ASSERT_EQ(run.exitcode, 0) << run.err;

    EXPECT_EQ(target_->Query("SELECT Payload, Originalname, Ref FROM payloads ORDER BY pid"),
              (Rows{{"Tiangong \xe5\xa4\xa9\xe5\xae\xab", "Caf\xc3\x83\xc2\xa9 \xc3\xa9", "Ref \xe2\x82\xac"},
                    {std::string(29, 'A'), "\xe2\x80\x9cquoted\xe2\x80\x9d", "Ref \xe2\x82\xac"},
                    {"Short", "", "Ref"}}));
    EXPECT_EQ(target_->Query("SELECT LaunchVehicle, Launchnumber, Launchsite FROM rocket ORDER BY Lid"),
              (Rows{{"Chang'e \xe2\x80\x94 5", "N1", "Wen\xc3\xa7hang"},
                    {"V", "E             \xc3\xa8", "NIIP-5   LC1 Baikon\xc3\xa9"}}));
}

TEST_P(Serverload, SecondLoadReplacesTheTables)
{
    auto run = Load(Sample);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    ASSERT_GT(std::stoi(Count("payloads")), 20);

    run = Load(Fixture);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_EQ(Count("rocket"), "3");
    EXPECT_EQ(Count("payloads"), "5");
    EXPECT_EQ(target_->Othertables(), Rows{});
}

// What stays after each way a load can fail: exactly the tables of the load before.
TEST_P(Serverload, ABadLineLeavesTheTablesAsTheyWere)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();

    const auto bad = Logfile("bad.txt", "#   #\n#  #  #  #\n continuation first\n");
    const auto run = Load(bad.string());
    EXPECT_EQ(run.exitcode, 1) << run.err;
    EXPECT_NE(run.err.find("bad.txt: line 3: a continuation line comes before any launch line"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the database was left as it was"), std::string::npos) << run.err;
    EXPECT_EQ(Payloads(), before);
    EXPECT_EQ(Count("rocket"), "3");
}

// A launch time a server would refuse stops the load as a bad line does: the message names the
// log's line, the column and the value, and the tables stay as they were. The times the servers
// take load. SQLite keeps any text in a time column.
TEST_P(Serverload, ATimeTheServersRefuseNamesItsLineAndLeavesTheTablesAsTheyWere)
{
    if (GetParam() == Server::Sqlite) {
        GTEST_SKIP() << "SQLite takes any text as a time";
    }
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();
    const struct {
        const char* raw;  // the time column of the log
        const char* shown;
    } refused[] = {{"2460", "24:60"}, {"12:", "12::"}, {"xy99", "xy:99"}, {"2501", "25:01"}};
    for (const auto& time : refused) {
        const test::Linelist log{
            "# A time that is no time",
            test::Publishedheader(),
            test::Publishedline{"2031-019", "2031 May  1", "0915", "2031-019A", "Fine", "", "S1", "V", "N", "Site",
                                "S", "Ref"}
                .Text(),
            test::Publishedline{"2031-020", "2031 May  1", time.raw, "2031-020A", "Clock", "", "S1", "V", "N", "Site",
                                "S", "Ref"}
                .Text(),
        };
        const auto run = Load(Logfile("badtime.txt", log.Text()).string());
        EXPECT_EQ(run.exitcode, 1) << run.err;
        EXPECT_NE(run.err.find("badtime.txt: line 4: the launch time (LaunchTime) \"" + std::string(time.shown) +
                               "\" is not a time of day"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("the database was left as it was: " + target_->Url()), std::string::npos) << run.err;
        EXPECT_EQ(Payloads(), before);
    }
    for (const char* taken : {"2400", " 930", "0000"}) {
        const test::Linelist log{
            "# Times the servers take",
            test::Publishedheader(),
            test::Publishedline{"2031-021", "2031 May  2", taken, "2031-021A", "Clock", "", "S1", "V", "N", "Site",
                                "S", "Ref"}
                .Text(),
        };
        const auto run = Load(Logfile("goodtime.txt", log.Text()).string());
        EXPECT_EQ(run.exitcode, 0) << taken << ": " << run.err;
    }
}

// On a terminal the load shows its progress on one rewritten line; --quiet silences it.
TEST_P(Serverload, ProgressShowsOnATerminal)
{
    for (const bool quiet : {false, true}) {
        const std::string command = std::string(SKYLEDGER_CLI) + (quiet ? " -q" : "") + " --errors '" +
                                    (folder_ / "e.txt").string() + "' --db '" + target_->Url() + "' '" + Sample +
                                    "'";
        const auto run = test::Runchild({"/usr/bin/script", "-qec", command, "/dev/null"});
        ASSERT_EQ(run.exitcode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("loading: ") == std::string::npos, quiet) << run.out;
        if (!quiet) {
            EXPECT_NE(run.out.find("% of the input"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("loaded into " + target_->Url()), std::string::npos) << run.out;
        }
    }
}

// The input is a pipe that the test fills: the first lines, then - while the loader is connected
// and holds its new tables - the connection or the program is ended, then the rest.
class Pipedload {
public:
    Pipedload(Serverload& test, const std::filesystem::path& fifo, const std::vector<std::string>& args)
        : fifo_(fifo)
    {
        if (::mkfifo(fifo.c_str(), 0600) != 0) {
            throw std::runtime_error("cannot make the pipe " + fifo.string());
        }
        (void)test;
        child_.emplace(args, test::Childoptions{});
        writer_ = ::open(fifo.c_str(), O_WRONLY);
    }
    ~Pipedload() { Close(); }
    void Write(const std::string& text)
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(writer_, text.data() + done, text.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    void Close()
    {
        if (writer_ >= 0) {
            ::close(writer_);
            writer_ = -1;
        }
    }
    test::Child& Child() { return *child_; }

private:
    std::filesystem::path fifo_;
    std::optional<test::Child> child_;
    int writer_ = -1;
};

// The sample's header and first launches, then the rest of the sample.
std::pair<std::string, std::string> Splitsample()
{
    const std::string text = Readtextfile(Sample);
    std::size_t cut = 0;
    for (int line = 0; line < 10; ++line) {
        cut = text.find('\n', cut) + 1;
    }
    return {text.substr(0, cut), text.substr(cut)};
}

bool Waitfor(const std::function<bool()>& condition)
{
    return test::Waitfor(condition, 15s);
}

TEST_P(Serverload, AKilledConnectionLeavesTheTablesAsTheyWere)
{
    if (GetParam() == Server::Sqlite) {
        GTEST_SKIP() << "an SQLite file has no connection to end";
    }
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();

    const auto [head, rest] = Splitsample();
    Pipedload load(*this, folder_ / "pipe",
                   {SKYLEDGER_CLI, "-q", "--errors", (folder_ / "e.txt").string(), "--db", target_->Url(),
                    (folder_ / "pipe").string()});
    load.Write(head);
    ASSERT_TRUE(Waitfor([&] { return target_->Loaderready(); })) << "the loader did not get ready";
    ASSERT_TRUE(target_->Killloader());
    load.Write(rest);
    load.Close();
    const auto run = load.Child().wait();

    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find(target_->Url()), std::string::npos) << "the message names the server: " << run.err;
    EXPECT_EQ(Payloads(), before);
    EXPECT_EQ(Count("rocket"), "3");
}

TEST_P(Serverload, AKilledProgramLeavesTheTablesAsTheyWereAndTheNextLoadCleansUp)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();

    const auto [head, rest] = Splitsample();
    {
        Pipedload load(*this, folder_ / "pipe",
                       {SKYLEDGER_CLI, "-q", "--errors", (folder_ / "e.txt").string(), "--db", target_->Url(),
                        (folder_ / "pipe").string()});
        load.Write(head);
        ASSERT_TRUE(Waitfor([&] { return target_->Loaderready(); })) << "the loader did not get ready";
        const auto run = load.Child().kill(SIGKILL);
        EXPECT_EQ(run.signal, SIGKILL);
    }
    // The server notices the lost client on its own time.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Payloads(), before);

    const auto run = Load(Sample);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_GT(std::stoi(Count("payloads")), 20);
    EXPECT_EQ(target_->Othertables(), Rows{});
}

// Ctrl+C and SIGTERM while the loader holds its new tables (or its temporary file): the load
// stops, rolls back and removes what it made, and says so; the exit status is the shell's.
TEST_P(Serverload, ASignalStopsTheLoadAndLeavesNothingBehind)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();

    const auto [head, rest] = Splitsample();
    for (const int signal : {SIGINT, SIGTERM}) {
        const auto pipe = folder_ / ("pipe" + std::to_string(signal));
        Pipedload load(*this, pipe,
                       {SKYLEDGER_CLI, "-q", "--errors", (folder_ / "e.txt").string(), "--db", target_->Url(),
                        pipe.string()});
        load.Write(head);
        ASSERT_TRUE(Waitfor([&] { return target_->Loaderready(); })) << "the loader did not get ready";
        ASSERT_EQ(::kill(load.Child().pid(), signal), 0);
        const auto run = load.Child().wait();

        EXPECT_EQ(run.exitcode, 128 + signal) << run.err;
        EXPECT_NE(run.err.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("the database was left as it was: " + target_->Url()), std::string::npos) << run.err;
        EXPECT_EQ(Payloads(), before);
        EXPECT_EQ(Count("rocket"), "3");
        EXPECT_EQ(target_->Othertables(), Rows{}) << "nothing the load made stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Serverload,
                         testing::Values(Server::Postgresql, Server::Mariadb, Server::Sqlite),
                         [](const testing::TestParamInfo<Server>& info) { return Name(info.param); });

// Two loads into one MariaDB database take turns: a load finds the other's lock and leaves
// everything as it was.
TEST_P(Serverload, ASecondLoadWhileOneRunsIsRefused)
{
    if (GetParam() != Server::Mariadb) {
        GTEST_SKIP() << "PostgreSQL's transaction and SQLite's file keep concurrent loads apart themselves";
    }
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    auto& mariadb = static_cast<Mariadbtarget&>(*target_);
    ASSERT_EQ(mariadb.Query("SELECT GET_LOCK('skyledger load " + mariadb.Database() + "', 0)"), Rows{{"1"}});
    const auto run = Cli({"-q", "--timeout", "1", "--db", target_->Url(), Sample});
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find("another load into this database is running"), std::string::npos) << run.err;
    EXPECT_EQ(Count("payloads"), "5");
    mariadb.Execute("DO RELEASE_LOCK('skyledger load " + mariadb.Database() + "')");
    EXPECT_EQ(Load(Sample).exitcode, 0);
}

// ---- MariaDB: which tables a load touches, how long it waits, what a failure leaves ---------

class Mariadbload : public Serverload {
protected:
    Mariadbtarget& Mariadb() { return static_cast<Mariadbtarget&>(*target_); }
    bool Databaseexists()
    {
        return Mariadb().Query("SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                               Mariadb().Database() + "'") == Rows{{"1"}};
    }
    /// The load's URL over TCP to `port` on 127.0.0.1.
    std::string Tcpurl(int port) const
    {
        return "mariadb://root@127.0.0.1:" + std::to_string(port) + "/" +
               static_cast<const Mariadbtarget&>(*target_).Database();
    }
};

// Tables of the user's with the names earlier versions used for their own are kept, and so is a
// table named like the load's own but without its mark; what killed loads left is dropped.
TEST_P(Mariadbload, TouchesOnlyItsOwnTables)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    for (const char* table : {"rocket_new", "payloads_new", "rocket_old", "payloads_old",
                              "rocket_skyledger_new_0123456789abcdef"}) {
        Mariadb().Execute(std::string("CREATE TABLE ") + table + " (x int)");
    }
    // A killed load's new table (with its mark) and a swap's former table.
    Mariadb().Execute("CREATE TABLE payloads_skyledger_new_fedcba9876543210 (x int) "
                      "COMMENT='skyledger load fedcba9876543210'");
    Mariadb().Execute("CREATE TABLE rocket_skyledger_old_00000000000000aa (x int)");

    const auto run = Load(Sample);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_EQ(target_->Othertables(), (Rows{{"payloads_new"},
                                            {"payloads_old"},
                                            {"rocket_new"},
                                            {"rocket_old"},
                                            {"rocket_skyledger_new_0123456789abcdef"}}));
}

// Another table's foreign key to rocket would follow the old table through the swap, and a
// trigger on rocket would go with the old table: the load says so before it changes anything.
TEST_P(Mariadbload, WhatTheUserBuiltOnItsTablesStopsTheLoadBeforeAnyChange)
{
    const struct {
        const char* name;
        std::vector<std::string> build;
        const char* check;  // a query that gives one row while the user's work stands
        const char* message;
        const char* undo;
    } cases[] = {
        {"foreign key",
         {"CREATE TABLE orders (id int PRIMARY KEY, lid int, CONSTRAINT launch_of_order FOREIGN KEY (lid) "
          "REFERENCES rocket (Lid)) ENGINE=InnoDB",
          "INSERT INTO orders VALUES (1, 2)"},
         "SELECT 1 FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_NAME = 'launch_of_order' AND "
         "REFERENCED_TABLE_NAME = 'rocket'",
         "the table orders refers to rocket by its foreign key launch_of_order, which replacing rocket would break; "
         "nothing was changed",
         "DROP TABLE orders"},
        {"trigger",
         {"CREATE TABLE audit (n int)",
          "CREATE TRIGGER count_payloads AFTER INSERT ON payloads FOR EACH ROW INSERT INTO audit VALUES (1)"},
         "SELECT 1 FROM information_schema.TRIGGERS WHERE TRIGGER_NAME = 'count_payloads' AND "
         "EVENT_OBJECT_TABLE = 'payloads'",
         "the table payloads has the trigger count_payloads, which replacing payloads would drop; nothing was "
         "changed",
         "DROP TRIGGER count_payloads"},
    };
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();
    for (const auto& c : cases) {
        for (const std::string& statement : c.build) {
            Mariadb().Execute(statement);
        }
        auto run = Load(Sample);
        EXPECT_EQ(run.exitcode, 3) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(target_->Url() + ": " + c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(Payloads(), before) << c.name;
        EXPECT_EQ(Mariadb().Query(c.check), Rows{{"1"}}) << c.name;

        Mariadb().Execute(c.undo);
        run = Load(Fixture);
        EXPECT_EQ(run.exitcode, 0) << c.name << ": " << run.err;
    }
}

// A missing database is made by the load and dropped again when the load does not finish; Test
// Connection makes nothing.
TEST_P(Mariadbload, AFailedLoadLeavesNoDatabaseItMadeAndTestingMakesNone)
{
    const Dburl url = Parsedburl(target_->Url());
    ASSERT_FALSE(Databaseexists());
    try {
        Tryconnection(url);
        ADD_FAILURE() << "Test Connection passed on a missing database";
    } catch (const Dbfailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("\" does not exist; a load will create it"), std::string::npos)
            << failure.what();
    }
    EXPECT_FALSE(Databaseexists());

    const auto run = Load(Logfile("bad.txt", "#   #\n#  #  #  #\n continuation first\n").string());
    EXPECT_EQ(run.exitcode, 1) << run.err;
    EXPECT_FALSE(Databaseexists());

    // A load ended without Finish (the window's Cancel, a signal): its tables and its database go.
    {
        const auto load = Opendatabase(url, {.timeout = std::chrono::seconds(5)});
        EXPECT_TRUE(Databaseexists());
        EXPECT_TRUE(target_->Loaderready());
    }
    EXPECT_FALSE(Databaseexists());

    // A database that was there stays, as do its tables.
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();
    EXPECT_NO_THROW(Tryconnection(url));
    {
        const auto load = Opendatabase(url, {.timeout = std::chrono::seconds(5)});
        EXPECT_TRUE(target_->Loaderready());
    }
    EXPECT_TRUE(Databaseexists());
    EXPECT_EQ(Payloads(), before);
    EXPECT_EQ(target_->Othertables(), Rows{});
}

// A connection that goes silent or is cut in the middle of the load (here: behind a proxy that
// stalls or cuts): the load fails within its timeout, changes nothing, and the next load runs.
TEST_P(Mariadbload, ASilentOrCutConnectionEndsTheLoadInTime)
{
    const std::string port = Environment("SKYLEDGER_MARIADB_PORT");
    if (port.empty()) {
        GTEST_SKIP() << "SKYLEDGER_MARIADB_PORT is not set";
    }
    const struct {
        const char* name;
        bool stall;
        const char* message;
    } cases[] = {
        {"stalled", true, "timed out: the server sent nothing for 4 seconds"},
        {"cut", false, "Lost connection"},
    };
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();
    const auto [head, rest] = Splitsample();
    for (const auto& c : cases) {
        test::Tcpproxy proxy(std::stoi(port));
        std::filesystem::remove(folder_ / "pipe");
        Pipedload load(*this, folder_ / "pipe",
                       {SKYLEDGER_CLI, "-q", "--timeout", "2", "--errors", (folder_ / "e.txt").string(), "--db",
                        Tcpurl(proxy.Port()), (folder_ / "pipe").string()});
        load.Write(head);
        ASSERT_TRUE(Waitfor([&] { return target_->Loaderready(); })) << c.name << ": the loader did not get ready";
        if (c.stall) {
            proxy.Stall();
        } else {
            proxy.Cut();
        }
        const auto start = std::chrono::steady_clock::now();
        load.Write(rest);
        load.Close();
        const auto run = load.Child().wait();

        EXPECT_EQ(run.exitcode, 3) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(Tcpurl(proxy.Port()) + ": "), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << c.name << ": a bound, not a speed";
        EXPECT_EQ(Payloads(), before) << c.name;

        const auto next = Load(Fixture);
        EXPECT_EQ(next.exitcode, 0) << c.name << ": " << next.err;
        EXPECT_EQ(target_->Othertables(), Rows{}) << c.name;
    }
}

// Another session's transaction that has read rocket holds it: the swap waits for the timeout,
// says why and changes nothing; the next load is not held up by the failed one.
TEST_P(Mariadbload, ATableInUseByAnotherSessionEndsTheLoadInTime)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();
    Mariadb().Execute("START TRANSACTION");
    ASSERT_EQ(Count("rocket"), "3");

    const auto run = Cli({"-q", "--timeout", "2", "--db", target_->Url(), Sample});
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find(target_->Url() + ": a table is in use by another session: its lock was not granted within 2 "
                                            "seconds ("),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Payloads(), before);
    Mariadb().Execute("COMMIT");

    EXPECT_EQ(target_->Othertables(), Rows{});
    const auto next = Cli({"-q", "--timeout", "2", "--db", target_->Url(), Sample});
    EXPECT_EQ(next.exitcode, 0) << next.err;
}

// Ctrl+C or SIGTERM while the swap waits for a lock another session holds stops the load at
// once, not when the lock is granted: the tables stay as they were, and nothing of the load stays.
TEST_P(Mariadbload, ASignalEndsTheWaitForALock)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const Rows before = Payloads();
    for (const int signal : {SIGINT, SIGTERM}) {
        Mariadb().Execute("START TRANSACTION");
        ASSERT_EQ(Count("rocket"), "3");
        test::Child child({SKYLEDGER_CLI, "-q", "--errors", (folder_ / "e.txt").string(), "--timeout", "600", "--db",
                           target_->Url(), Sample},
                          {});
        ASSERT_TRUE(Waitfor([&] {
            return Mariadb().Query("SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                                   "'Waiting for table metadata lock'") != Rows{{"0"}};
        })) << "the load never waited for the lock";
        ASSERT_EQ(::kill(child.pid(), signal), 0);
        const bool stopped = Waitfor([&] { return !child.running(); });
        Mariadb().Execute("COMMIT");  // a load still waiting gets its lock now
        const test::Childresult run = child.wait();
        EXPECT_TRUE(stopped) << "the load went on waiting for the lock";
        EXPECT_EQ(run.exitcode, 128 + signal) << run.err;
        EXPECT_NE(run.err.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << run.err;
        EXPECT_EQ(Payloads(), before);
        EXPECT_EQ(target_->Othertables(), Rows{}) << "nothing the load made stays";
    }
}

// sslmode in libpq's words; the test server offers no TLS.
TEST_P(Mariadbload, SslmodeDecidesWhetherALoadWithoutTlsRuns)
{
    const struct {
        const char* mode;
        int exitcode;
        const char* message;
    } cases[] = {
        {"disable", 0, ""},
        {"prefer", 0, ""},
        {"require", 3, "the server offers no TLS, which sslmode=require requires"},
        {"verify-ca", 3, "SSL"},
        {"verify-full", 3, "SSL"},
    };
    for (const auto& c : cases) {
        const auto run = Cli({"-q", "--timeout", "5", "--db", target_->Url() + "&sslmode=" + c.mode, Fixture});
        EXPECT_EQ(run.exitcode, c.exitcode) << c.mode << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.mode << ": " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Mariadbload, testing::Values(Server::Mariadb),
                         [](const testing::TestParamInfo<Server>& info) { return Name(info.param); });

// A second private server with TLS, its certificate made here: sslmode decides whether the
// load's connection uses TLS and whether the certificate must be one the given authority signed.
TEST(Mariadbtls, SslmodeAndTheCertificateDecideTheConnection)
{
    if (Environment("SKYLEDGER_MARIADB_SOCKET").empty() || !std::filesystem::exists("/usr/bin/openssl")) {
        GTEST_SKIP() << "needs scripts/mariadb.sh run and openssl";
    }
    test::Tempfolder folder;
    const auto certificate = [&](const std::string& name) {
        const auto run = test::Runchild({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                         (folder / (name + ".key")).string(), "-out", (folder / (name + ".pem")).string(),
                                         "-days", "2", "-subj", "/CN=" + name, "-addext",
                                         "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        ASSERT_EQ(run.exitcode, 0) << run.err;
    };
    certificate("server");
    certificate("stranger");
    const std::string options = "--ssl-cert=" + (folder / "server.pem").string() +
                                " --ssl-key=" + (folder / "server.key").string();
    const auto started = test::Runchild({"/usr/bin/env", "-u", "SKYLEDGER_MARIADB_PORT",
                                         "SKYLEDGER_MARIADB_OPTIONS=" + options,
                                         Sourcefile("scripts/mariadb.sh"), "start"});
    ASSERT_EQ(started.exitcode, 0) << started.err;
    const auto value = [&](const std::string& name) {
        const auto at = started.out.find(name + "=");
        const auto begin = started.out.find_first_not_of('\'', at + name.size() + 1);
        return started.out.substr(begin, started.out.find_first_of("'\n", begin) - begin);
    };
    const std::string dir = value("SKYLEDGER_MARIADB_DIR");
    const std::string port = value("SKYLEDGER_MARIADB_PORT");
    struct Stop {
        std::string dir;
        ~Stop() { (void)test::Runchild({Sourcefile("scripts/mariadb.sh"), "stop", dir}); }
    } stop{dir};
    Mariadbtarget target(value("SKYLEDGER_MARIADB_SOCKET"));
    const auto accepted = [&] {
        return target.Query("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
                            "'Ssl_accepts'")[0][0];
    };

    const std::string url = "mariadb://root@127.0.0.1:" + port + "/" + target.Database();
    const std::string ca = "&sslrootcert=" + (folder / "server.pem").string();
    const std::string strangerca = "&sslrootcert=" + (folder / "stranger.pem").string();
    const struct {
        const char* name;
        std::string parameters;
        int exitcode;
        bool tls;
        const char* message;
    } cases[] = {
        {"disable", "?sslmode=disable", 0, false, ""},
        {"default", "", 0, true, ""},
        {"prefer", "?sslmode=prefer", 0, true, ""},
        {"require", "?sslmode=require", 0, true, ""},
        {"verify-full with its authority", "?sslmode=verify-full" + ca, 0, true, ""},
        {"verify-ca with its authority", "?sslmode=verify-ca" + ca, 0, true, ""},
        {"require with another authority", "?sslmode=require" + strangerca, 3, false, "certificate"},
        {"verify-full with another authority", "?sslmode=verify-full" + strangerca, 3, false, "certificate"},
        {"verify-full with the system's authorities", "?sslmode=verify-full", 3, false, "certificate"},
    };
    for (const auto& c : cases) {
        const std::string before = accepted();
        const auto run = test::Runchild({SKYLEDGER_CLI, "-q", "--timeout", "5", "--errors",
                                         (folder / "e.txt").string(), "--db", url + c.parameters, Fixture});
        EXPECT_EQ(run.exitcode, c.exitcode) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        if (c.exitcode == 0) {
            EXPECT_EQ(accepted() != before, c.tls) << c.name;
        }
    }
}

// ---- Replacing an SQLite database that is in use ------------------------------------------------

// A connection of this process to an SQLite file, as another program would hold it.
class Sqliteconnection {
public:
    explicit Sqliteconnection(const std::filesystem::path& file)
    {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    Sqliteconnection(const Sqliteconnection&) = delete;
    Sqliteconnection& operator=(const Sqliteconnection&) = delete;
    ~Sqliteconnection() { sqlite3_close_v2(db_); }
    void Execute(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + reason);
        }
    }
    /// The first column of the first row, or the error SQLite gives.
    std::string Value(const std::string& sql)
    {
        std::string value = "no row";
        char* message = nullptr;
        const int code = sqlite3_exec(
            db_, sql.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "NULL";
                return 1;
            },
            &value, &message);
        if (code != SQLITE_OK && code != SQLITE_ABORT) {
            value = std::string("error: ") + (message != nullptr ? message : sqlite3_errstr(code));
        }
        sqlite3_free(message);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
};

class Sqlitereplace : public testing::Test {
protected:
    // An earlier database: a table of the user's with `rows` rows.
    void Makeearlier(const std::string& settings, int rows = 200)
    {
        Sqliteconnection db(file_);
        db.Execute(settings);
        db.Execute("CREATE TABLE earlier(x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                   "WHERE i < " +
                   std::to_string(rows) + ") INSERT INTO earlier SELECT randomblob(3000) FROM n");
    }
    test::Childresult Load(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{SKYLEDGER_CLI, "-q", "--errors", (folder_ / "e.txt").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"--db", "sqlite:" + file_.string(), Fixture});
        return test::Runchild(args);
    }
    // The file as a new connection finds it: sound, and what it holds.
    void Expectsound(const std::string& table, const std::string& count)
    {
        Sqliteconnection fresh(file_);
        EXPECT_EQ(fresh.Value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(fresh.Value("SELECT count(*) FROM " + table), count);
    }

    test::Tempfolder folder_;
    std::filesystem::path file_ = folder_ / "sky.db";
};

// Another program holds the database open in WAL mode with changes not yet checkpointed: the
// load goes into the database through SQLite, and that program then reads the new tables.
TEST_F(Sqlitereplace, ADatabaseOpenInWalModeTakesTheLoad)
{
    for (const int pagesize : {4096, 65536}) {
        std::filesystem::remove(file_);
        Sqliteconnection holder(file_);
        holder.Execute("PRAGMA page_size=" + std::to_string(pagesize) +
                       "; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE earlier(x)");
        holder.Execute("INSERT INTO earlier VALUES (1), (2), (3)");
        ASSERT_GT(std::filesystem::file_size(folder_ / "sky.db-wal"), 0u);

        const auto run = Load();
        ASSERT_EQ(run.exitcode, 0) << pagesize << ": " << run.err;
        EXPECT_EQ(holder.Value("SELECT count(*) FROM payloads"), "5") << pagesize;
        EXPECT_EQ(holder.Value("PRAGMA integrity_check"), "ok") << pagesize;
        EXPECT_EQ(holder.Value("PRAGMA journal_mode"), "wal") << pagesize;
        Expectsound("rocket", "3");
        EXPECT_EQ(holder.Value("SELECT count(*) FROM sqlite_master WHERE name = 'earlier'"), "0");
    }
}

// A writer that crashed in the middle of a transaction left a hot journal: SQLite rolls it back
// before the load goes in, and nothing of the journal is applied to the new database later.
TEST_F(Sqlitereplace, AHotJournalIsSettledFirst)
{
    Makeearlier("PRAGMA journal_mode=DELETE");
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A small cache spills the changed pages into the file before the commit.
        sqlite3_exec(db, "PRAGMA cache_size=5; BEGIN; UPDATE earlier SET x = randomblob(3000)", nullptr, nullptr,
                     nullptr);
        ::_exit(0);  // crashed: no commit, no rollback
    }
    ASSERT_GT(writer, 0);
    ::waitpid(writer, nullptr, 0);
    const auto journal = folder_ / "sky.db-journal";
    ASSERT_TRUE(std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0)
        << "the crashed writer left no journal";

    const auto run = Load();
    ASSERT_EQ(run.exitcode, 0) << run.err;
    Expectsound("payloads", "5");
    Expectsound("rocket", "3");
    EXPECT_FALSE(std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0);
}

// Another program holds a lock the load needs for longer than --timeout: the load fails with exit
// status 3, says the database is in use, and the database keeps its earlier content.
TEST_F(Sqlitereplace, ADatabaseLockedLongerThanTheTimeoutStaysAsItWas)
{
    const struct {
        const char* name;
        const char* mode;
        const char* hold;
    } holders[] = {
        {"WalWriter", "PRAGMA journal_mode=WAL", "BEGIN IMMEDIATE; INSERT INTO earlier VALUES (zeroblob(10))"},
        {"RollbackReader", "PRAGMA journal_mode=DELETE", "BEGIN; SELECT count(*) FROM earlier"},
    };
    for (const auto& holder : holders) {
        std::filesystem::remove(file_);
        Makeearlier(holder.mode, 3);
        {
            Sqliteconnection other(file_);
            other.Execute(holder.hold);
            const auto run = Load({"--timeout", "1"});
            EXPECT_EQ(run.exitcode, 3) << holder.name << ": " << run.err;
            EXPECT_NE(run.err.find("Cannot build database " + file_.string() +
                                   ": the database is in use by another program (waited 1 s); it was left as it was"),
                      std::string::npos)
                << holder.name << ": " << run.err;
            other.Execute("ROLLBACK");
        }
        Expectsound("earlier", "3");
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names.count("sky.db"), 1u);
        EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with(".sky.db."); }),
                  0)
            << holder.name << ": the temporary database is removed";
    }
}

// A file that says it is an SQLite database but that SQLite cannot read is not overwritten (a
// program may hold it open, and its owner may want it repaired): exit status 3, and it stays.
TEST_F(Sqlitereplace, ADamagedDatabaseNeedsRecoveryAndStays)
{
    Makeearlier("PRAGMA journal_mode=DELETE", 50);
    std::string truncated = Readtextfile(file_);
    truncated.resize(truncated.size() / 2);
    const std::string header{"SQLite format 3\0", 16};
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } damaged[] = {
        {"Truncated", truncated, "database disk image is malformed"},
        {"HeaderOnly", header + std::string(5000, '\x5a'), "file is not a database"},
    };
    for (const auto& file : damaged) {
        test::Writetext(file_, file.bytes);
        const auto run = Load();
        EXPECT_EQ(run.exitcode, 3) << file.name << ": " << run.err;
        EXPECT_NE(run.err.find(": the database needs recovery (" + std::string(file.reason) +
                               "); it was left as it was"),
                  std::string::npos)
            << file.name << ": " << run.err;
        EXPECT_EQ(Readtextfile(file_), file.bytes) << file.name;
    }
}

// ---- Passwords ---------------------------------------------------------------------------------

class Passwords : public Serverload {};

TEST_P(Passwords, AWrongPasswordIsMaskedAndExitsWith3)
{
    std::string url;
    if (GetParam() == Server::Postgresql) {
        auto& postgres = static_cast<Postgrestarget&>(*target_);
        postgres.Execute("DO $$ BEGIN CREATE ROLE skyledger_secret LOGIN PASSWORD 'right-one'; "
                         "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
        url = postgres.Url();
        url.replace(0, std::string("postgresql://").size(), "postgresql://skyledger_secret:hunter2@");
        url.replace(url.find("user=postgres"), 13, "sslmode=disable");
    } else {
        auto& mariadb = static_cast<Mariadbtarget&>(*target_);
        mariadb.Execute("CREATE USER IF NOT EXISTS 'skyledger_secret'@'localhost' IDENTIFIED BY 'right-one'");
        url = "mariadb://skyledger_secret:hunter2@localhost/" + mariadb.Database() + "?socket=" + mariadb.Socket();
    }
    const auto run = Cli({"--db", url, Fixture});
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("skyledger_secret:****@"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam() == Server::Postgresql ? "password authentication failed" : "Access denied"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
}

// A database that is not there, for a user without the right to make it: the server's reason,
// exit status 3.
TEST_P(Passwords, AMissingDatabaseOrPermissionExitsWith3)
{
    std::string url;
    std::string reason;
    if (GetParam() == Server::Postgresql) {
        auto& postgres = static_cast<Postgrestarget&>(*target_);
        postgres.Execute("DO $$ BEGIN CREATE ROLE skyledger_nobody LOGIN; "
                         "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
        url = postgres.Url();
        url.replace(url.find(postgres.Database()), postgres.Database().size(), "nosuchdb");
        url.replace(url.find("user=postgres"), 13, "user=skyledger_nobody");
        reason = "permission denied to create database";
    } else {
        auto& mariadb = static_cast<Mariadbtarget&>(*target_);
        mariadb.Execute("CREATE USER IF NOT EXISTS 'skyledger_nobody'@'localhost'");
        url = "mariadb://skyledger_nobody@localhost/" + mariadb.Database() + "?socket=" + mariadb.Socket();
        reason = "Access denied for user 'skyledger_nobody'@'localhost' to database";
    }
    const auto run = Cli({"-q", "--db", url, Fixture});
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(Maskedurl(url)), std::string::npos) << run.err;
}

// Without a password in the URL, MariaDB's comes from MYSQL_PWD, else from ~/.my.cnf.
TEST_P(Passwords, MariadbTakesThePasswordFromTheEnvironmentOrTheOptionFile)
{
    if (GetParam() != Server::Mariadb) {
        GTEST_SKIP() << "libpq reads PGPASSWORD and ~/.pgpass itself";
    }
    auto& mariadb = static_cast<Mariadbtarget&>(*target_);
    mariadb.Execute("CREATE USER IF NOT EXISTS 'skyledger_secret'@'localhost' IDENTIFIED BY 'right-one'");
    mariadb.Execute("GRANT ALL ON `" + mariadb.Database() + "`.* TO 'skyledger_secret'@'localhost'");
    const std::string url = "mariadb://skyledger_secret@localhost/" + mariadb.Database() + "?socket=" + mariadb.Socket();
    const auto home = folder_ / "home";
    std::filesystem::create_directories(home);
    test::Writetext(home / ".my.cnf", "[client]\npassword=right-one\n");
    std::filesystem::permissions(home / ".my.cnf", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string emptyhome = "HOME=" + (folder_ / "empty").string();

    const struct {
        const char* name;
        std::vector<std::string> environment;
        int exitcode;
    } cases[] = {
        {"MYSQL_PWD", {"/usr/bin/env", emptyhome, "MYSQL_PWD=right-one"}, 0},
        {"wrong MYSQL_PWD before a right option file", {"/usr/bin/env", "HOME=" + home.string(), "MYSQL_PWD=nope"}, 3},
        {"option file", {"/usr/bin/env", "-u", "MYSQL_PWD", "HOME=" + home.string()}, 0},
        {"neither", {"/usr/bin/env", "-u", "MYSQL_PWD", emptyhome}, 3},
    };
    for (const auto& c : cases) {
        const auto run = Cli({"-q", "--db", url, Fixture}, c.environment);
        EXPECT_EQ(run.exitcode, c.exitcode) << c.name << ": " << run.err;
    }
    EXPECT_EQ(Count("payloads"), "5");
}

INSTANTIATE_TEST_SUITE_P(Servers, Passwords, testing::Values(Server::Postgresql, Server::Mariadb),
                         [](const testing::TestParamInfo<Server>& info) { return Name(info.param); });

// ---- The PostgreSQL script ---------------------------------------------------------------------

class Postgresscript : public Serverload {};

// psql runs the script on an empty database, and it gives the same tables as the direct load.
TEST_P(Postgresscript, PsqlRunsItAndItLoadsWhatTheDirectLoadLoads)
{
    for (const std::string& log : {Fixture, Sample}) {
        const auto script = folder_ / "sky.sql";
        auto run = Cli({"-q", "-d", "postgres", "-o", script.string(), log});
        ASSERT_EQ(run.exitcode, 0) << run.err;
        const std::string bin = Environment("SKYLEDGER_POSTGRES_BIN");
        run = test::Runchild({(bin.empty() ? std::string("/usr/bin") : bin) + "/psql", "-X", "-q", "-v",
                              "ON_ERROR_STOP=1", "-d", target_->Url(), "-f", script.string()});
        ASSERT_EQ(run.exitcode, 0) << run.err;
        const Rows scriptpayloads = Payloads();
        const Rows scriptrockets = Rockets();
        const Rows indexes = target_->Query("SELECT indexname FROM pg_indexes WHERE tablename IN ('rocket', "
                                            "'payloads') ORDER BY 1");

        run = Load(log);
        ASSERT_EQ(run.exitcode, 0) << run.err;
        EXPECT_EQ(Payloads(), scriptpayloads) << log;
        EXPECT_EQ(Rockets(), scriptrockets) << log;
        EXPECT_EQ(target_->Query("SELECT indexname FROM pg_indexes WHERE tablename IN ('rocket', 'payloads') "
                                 "ORDER BY 1"),
                  indexes);
        EXPECT_EQ(indexes.size(), 5u) << "two primary keys and three indexes";
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Postgresscript, testing::Values(Server::Postgresql),
                         [](const testing::TestParamInfo<Server>& info) { return Name(info.param); });

// ---- Without a server --------------------------------------------------------------------------

struct Urlcase {
    const char* name;
    std::string url;
    int exitcode;
    const char* message;
};

class Dburloption : public testing::TestWithParam<Urlcase> {};

TEST_P(Dburloption, ExitsWithItsStatusAndSaysWhy)
{
    test::Tempfolder folder;
    const auto run = test::Runchild({SKYLEDGER_CLI, "-q", "--errors", (folder / "e.txt").string(), "--db",
                                     GetParam().url, Fixture});
    EXPECT_EQ(run.exitcode, GetParam().exitcode) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "no script without --output";
}

INSTANTIATE_TEST_SUITE_P(
    Urls, Dburloption,
    testing::Values(
        Urlcase{"MissingScheme", "localhost/Skyledger", 2, "begins with no scheme"},
        Urlcase{"BadPort", "mariadb://root:hunter2@localhost:99999/x", 2, "the port \"99999\" is not a number"},
        Urlcase{"StrayCharacters", "mysql://root@local|host/x", 2, "the host holds the character \"|\""},
        Urlcase{"UnknownLibpqParameter", "postgresql:///x?hunter=2", 2, "invalid URI query parameter"},
        Urlcase{"UnreachableMariadb", "mariadb://root:hunter2@127.0.0.1:1/x", 3,
                "cannot connect to mariadb://root:****@127.0.0.1:1/x: "},
        Urlcase{"UnreachablePostgresql", "postgresql://u:hunter2@/x?host=/nonexistent/folder", 3,
                "cannot connect to postgresql://u:****@/x?host=/nonexistent/folder: "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace skyledger
