// The generated scripts run on real databases: the SQLite script through libsqlite3, the MySQL
// script in a MariaDB server through the mariadb client. The server is the one that
// scripts/mariadb.sh starts; these tests find it through SKYLEDGER_MARIADB_SOCKET (and
// optionally SKYLEDGER_MARIADB_USER, SKYLEDGER_MARIADB_CLIENT) and are skipped without it.

#include "import/reader.h"
#include "common/textfile.h"
#include "sql/sqlscript.h"

#include "tests/support/launchlines.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace skyledger {
namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

/// The store that a launch-log file loads into.
std::vector<Satz> Loadstore(const std::filesystem::path& logfile)
{
    return test::Readtext(Readtextfile(logfile)).records;
}

std::filesystem::path Sourcefile(std::string_view relative)
{
    return std::filesystem::path(SKYLEDGER_SOURCE_DIR) / relative;
}

std::string Script(const std::vector<Satz>& store, Sqldialect dialect)
{
    Stringsink sink;
    Makesql(store, dialect, sink);
    return sink.text;
}

/// A database that runs a whole script and answers queries with rows of texts.
class Database {
public:
    virtual ~Database() = default;
    [[nodiscard]] virtual Sqldialect Dialect() const = 0;
    /// Runs the script; throws std::runtime_error with the database's message on failure.
    virtual void Runscript(const std::string& script) = 0;
    virtual Rows Query(const std::string& sql) = 0;
    /// An expression giving a date column as the script writes dates: "YYYY.MM.DD".
    [[nodiscard]] virtual std::string Datetext(std::string_view column) const = 0;
    /// An expression giving a time column as the script writes times: "hh:mm".
    [[nodiscard]] virtual std::string Timetext(std::string_view column) const = 0;
};

class Sqlitedatabase final : public Database {
public:
    Sqlitedatabase()
    {
        sqlite3* handle = nullptr;
        const int status = sqlite3_open(":memory:", &handle);
        db_.reset(handle);
        if (status != SQLITE_OK) {
            throw std::runtime_error("cannot open an SQLite database in memory");
        }
    }

    [[nodiscard]] Sqldialect Dialect() const override { return Sqldialect::SQLite; }

    void Runscript(const std::string& script) override
    {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message != nullptr ? message : "unknown error";
            sqlite3_free(message);
            throw std::runtime_error("SQLite: " + text);
        }
    }

    Rows Query(const std::string& sql) override
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_.get())));
        }
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw,
                                                                                  sqlite3_finalize);
        Rows rows;
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(raw)) == SQLITE_ROW) {
            Row& row = rows.emplace_back();
            for (int column = 0; column < sqlite3_column_count(raw); ++column) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
                row.emplace_back(text == nullptr
                                     ? std::string("NULL")
                                     : std::string(text, static_cast<std::size_t>(
                                                             sqlite3_column_bytes(raw, column))));
            }
        }
        if (status != SQLITE_DONE) {
            throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_.get())));
        }
        return rows;
    }

    [[nodiscard]] std::string Datetext(std::string_view column) const override
    {
        return std::string(column);
    }
    [[nodiscard]] std::string Timetext(std::string_view column) const override
    {
        return std::string(column);
    }

private:
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr, sqlite3_close};
};

/// Runs `argv` with standard input, output and error taken from and sent to files, and the
/// variables of `settings` ("NAME=value") set over this process's environment; returns the exit
/// status, or -1 when the program could not be started or did not exit normally.
int Runprogram(const std::vector<std::string>& argv, const std::filesystem::path& input,
               const std::filesystem::path& output, const std::filesystem::path& errors,
               const std::vector<std::string>& settings = {})
{
    std::vector<std::string> environment = settings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const auto name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(settings.begin(), settings.end(),
                         [&](const std::string& setting) { return setting.starts_with(name); })) {
            environment.emplace_back(variable);
        }
    }
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// Holds an exclusive lock on a file for its lifetime: every test here drops and creates the
/// same database Skyledger, so tests that run in parallel on one server take turns.
class Filelock {
public:
    explicit Filelock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
            throw std::runtime_error("cannot lock " + path.string());
        }
    }
    Filelock(const Filelock&) = delete;
    Filelock& operator=(const Filelock&) = delete;
    ~Filelock() { ::close(fd_); }

private:
    int fd_;
};

std::string Environment(const char* name, std::string_view fallback = {})
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

class Mariadbdatabase final : public Database {
public:
    explicit Mariadbdatabase(std::string socket)
        : socket_(std::move(socket)),
          user_(Environment("SKYLEDGER_MARIADB_USER", "root")),
          client_(Environment("SKYLEDGER_MARIADB_CLIENT", "mariadb")),
          lock_(std::filesystem::temp_directory_path() / "skyledger-mariadb-tests.lock")
    {
    }

    [[nodiscard]] Sqldialect Dialect() const override { return Sqldialect::MySQL; }

    void Runscript(const std::string& script) override
    {
        test::Writetext(folder_ / "script.sql", script);
        Runclient({}, folder_ / "script.sql");
    }

    Rows Query(const std::string& sql) override
    {
        const std::string output =
            Runclient({"--database=Skyledger", "--execute=" + sql}, "/dev/null");
        Rows rows;
        std::string_view rest = output;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            Row& row = rows.emplace_back();
            for (std::size_t start = 0;;) {
                const auto tab = line.find('\t', start);
                row.emplace_back(line.substr(start, tab - start));
                if (tab == std::string_view::npos) {
                    break;
                }
                start = tab + 1;
            }
        }
        return rows;
    }

    /// Runs the script as a user would: the client with its own settings, in a UTF-8 locale,
    /// where it picks UTF-8 as its character set unless the script says otherwise.
    void Runscriptasuser(const std::string& script)
    {
        test::Writetext(folder_ / "script.sql", script);
        Run({client_, "--no-defaults", "--socket=" + socket_, "--user=" + user_}, folder_ / "script.sql",
            {"LC_ALL=C.UTF-8", "LANG=C.UTF-8", "LANGUAGE="});
    }

    /// The answer to a query, its texts as UTF-8.
    std::string Queryutf8(const std::string& sql)
    {
        return Run({client_, "--no-defaults", "--default-character-set=utf8mb4", "--socket=" + socket_,
                    "--user=" + user_, "--batch", "--raw", "--skip-column-names", "--database=Skyledger",
                    "--execute=" + sql},
                   "/dev/null");
    }

    [[nodiscard]] std::string Datetext(std::string_view column) const override
    {
        return "DATE_FORMAT(" + std::string(column) + ", '%Y.%m.%d')";
    }
    [[nodiscard]] std::string Timetext(std::string_view column) const override
    {
        return "TIME_FORMAT(" + std::string(column) + ", '%H:%i')";
    }

private:
    /// Runs the client on `input` and returns what it printed. Texts are 8-bit: the connection
    /// uses latin1 so that every byte goes in and comes back unchanged, and --raw prints values
    /// without escaping their backslashes.
    std::string Runclient(std::vector<std::string> options, const std::filesystem::path& input)
    {
        std::vector<std::string> argv{client_,
                                      "--no-defaults",
                                      "--default-character-set=latin1",
                                      "--socket=" + socket_,
                                      "--user=" + user_,
                                      "--batch",
                                      "--raw",
                                      "--skip-column-names"};
        argv.insert(argv.end(), options.begin(), options.end());
        return Run(argv, input);
    }

    std::string Run(const std::vector<std::string>& argv, const std::filesystem::path& input,
                    const std::vector<std::string>& settings = {})
    {
        const auto output = folder_ / "output.txt";
        const auto errors = folder_ / "errors.txt";
        const int status = Runprogram(argv, input, output, errors, settings);
        if (status != 0) {
            throw std::runtime_error(client_ + " exited with status " + std::to_string(status) +
                                     ": " + test::Filetext(errors));
        }
        return test::Filetext(output);
    }

    std::string socket_;
    std::string user_;
    std::string client_;
    Filelock lock_;
    test::Tempfolder folder_;
};

enum class Databasekind { Sqlite, Mariadb };

std::string_view Name(Databasekind kind)
{
    return kind == Databasekind::Sqlite ? "SQLite" : "MariaDB";
}

void PrintTo(Databasekind kind, std::ostream* out)
{
    *out << Name(kind);
}

class Scriptload : public testing::TestWithParam<Databasekind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Databasekind::Sqlite) {
            database_ = std::make_unique<Sqlitedatabase>();
            return;
        }
        const std::string socket = Environment("SKYLEDGER_MARIADB_SOCKET");
        if (socket.empty()) {
            GTEST_SKIP() << "SKYLEDGER_MARIADB_SOCKET is not set: start a server with "
                            "eval \"$(scripts/mariadb.sh start)\" or run the tests under "
                            "scripts/mariadb.sh run";
        }
        database_ = std::make_unique<Mariadbdatabase>(socket);
    }

    /// Loads the launch-log file, writes the script of this database's dialect and runs it.
    std::vector<Satz> Loadintodatabase(std::string_view logfile)
    {
        std::vector<Satz> store = Loadstore(Sourcefile(logfile));
        database_->Runscript(Script(store, database_->Dialect()));
        return store;
    }

    std::string Count(const std::string& sql)
    {
        const Rows rows = database_->Query(sql);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "(not one value)";
    }

    std::unique_ptr<Database> database_;
};

// The fixture's texts are the ones that are hard to quote: quotes, a backslash inside and at
// the end, a semicolon, SQL that would run if a quote escaped, and 8-bit characters.
TEST_P(Scriptload, KeepsEveryPayloadTextExactly)
{
    Loadintodatabase("tests/fixtures/databases.txt");

    const Rows expected{
        {"0", "1", "2031-001A", "Kid's Sat", "O'Brien's ''Twin''", "S10001", "Ref; with semicolon"},
        {"1", "2", "2031-002A", "Venus (Ven{\\mu}s)", "Ends in backslash\\", "S10002",
         "C:\\logs\\2031\\"},
        {"2", "2", "2031-002B", "x'); DROP TABLE rocket; --", "\\'; --", "S10003",
         "C:\\logs\\2031\\"},
        {"3", "2", "2031-002C", "Caf\xe9 \xc4\xd6\xdc \xdf\xff \x80 \xa7", "M\xfcnchen-\xb0",
         "S10004", "C:\\logs\\2031\\"},
        {"4", "3", "2031-003A", "Bad Date Sat", "", "S10005", "Errata"},
    };
    EXPECT_EQ(database_->Query("SELECT pid, lid, Cospar, Payload, Originalname, Satcat, Ref "
                               "FROM payloads ORDER BY pid"),
              expected);
}

TEST_P(Scriptload, KeepsEveryLaunch)
{
    Loadintodatabase("tests/fixtures/databases.txt");

    // A blank time is written as 00:00; a date that did not convert as the zero date.
    const Rows expected{
        {"1", "2031-001", "2031.02.03", "00:00", "Aster*", "A-201", "Northfield Range LC-1", "1"},
        {"2", "2031-002", "2031.03.17", "08:15", "Corvid-2**", "C2-77", "Coastal Test Site 3", "0"},
        {"3", "2031-003", "1899.12.30", "23:59", "Tern 3B", "T3B-90", "Island Spaceport", "1"},
    };
    EXPECT_EQ(database_->Query("SELECT Lid, Launchid, " + database_->Datetext("LaunchDate") +
                               ", " + database_->Timetext("LaunchTime") +
                               ", LaunchVehicle, Launchnumber, Launchsite, Success + 0 "
                               "FROM rocket ORDER BY Lid"),
              expected);
    EXPECT_EQ(database_->Query("SELECT p.Payload FROM payloads p JOIN rocket r ON r.Lid = p.lid "
                               "WHERE r.Launchid = '2031-002' ORDER BY p.pid"),
              (Rows{{"Venus (Ven{\\mu}s)"},
                    {"x'); DROP TABLE rocket; --"},
                    {"Caf\xe9 \xc4\xd6\xdc \xdf\xff \x80 \xa7"}}));
}

// Running the script again replaces what the first run made, so nothing is doubled.
TEST_P(Scriptload, BundledSampleLoadsAndReloads)
{
    const std::vector<Satz> store = Loadintodatabase("samples/skyledger.txt");
    database_->Runscript(Script(store, database_->Dialect()));

    const auto launches = std::count_if(store.begin(), store.end(), [](const Satz& record) {
        return !Trim(record.Launchid.view()).empty();
    });
    ASSERT_GT(launches, 20);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rocket"), std::to_string(launches));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payloads"), std::to_string(store.size()));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payloads p JOIN rocket r ON r.Lid = p.lid "
                    "WHERE r.Launchid = '2013-A01'"),
              "7");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM payloads WHERE lid NOT IN (SELECT Lid FROM rocket)"),
              "0");
}

// The MySQL script holds the log's 8-bit bytes and says so: the client's own character set
// (UTF-8 in a UTF-8 locale) would refuse them or store them as other characters.
TEST(Mysqlscript, LoadsWithTheClientsOwnSettingsAndKeepsEightBitCharacters)
{
    const std::string socket = Environment("SKYLEDGER_MARIADB_SOCKET");
    if (socket.empty()) {
        GTEST_SKIP() << "SKYLEDGER_MARIADB_SOCKET is not set: run the tests under scripts/mariadb.sh run";
    }
    Mariadbdatabase database(socket);
    struct Case {
        const char* logfile;
        const char* query;
        const char* expected;  // UTF-8
    };
    for (const Case& c : {
             Case{"samples/skyledger.txt", "SELECT Payload FROM payloads WHERE Cospar = '2024-A01A'",
                  "M\xc3\xbcller Ionosonde\n"},
             // Windows-1252: 0x80 is the euro sign.
             Case{"tests/fixtures/databases.txt", "SELECT Payload FROM payloads WHERE Cospar = '2031-002C'",
                  "Caf\xc3\xa9 \xc3\x84\xc3\x96\xc3\x9c \xc3\x9f\xc3\xbf \xe2\x82\xac \xc2\xa7\n"},
         }) {
        database.Runscriptasuser(Script(Loadstore(Sourcefile(c.logfile)), Sqldialect::MySQL));
        EXPECT_EQ(database.Queryutf8(c.query), c.expected) << c.logfile;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, Scriptload,
                         testing::Values(Databasekind::Sqlite, Databasekind::Mariadb),
                         [](const testing::TestParamInfo<Databasekind>& info) {
                             return std::string(Name(info.param));
                         });

} // namespace
} // namespace skyledger
