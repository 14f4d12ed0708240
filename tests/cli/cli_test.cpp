// Runs skyledger2sql-cli as a user would and checks what it writes and how it exits.
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace skyledger {
namespace {

struct Clirun {
    int status;
    std::string out;
    std::string err;
};

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class Clitest : public testing::Test {
protected:
    test::Tempfolder folder;
    const std::string sample = SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt";

    // Runs the program with `arguments` (already quoted) in the temporary folder.
    Clirun Cli(const std::string& arguments, const std::string& stdinfile = "/dev/null", const std::string& umask = "022")
    {
        const auto out = folder / "stdout";
        const auto err = folder / "stderr";
        const std::string command = "umask " + umask + " && cd " + Quoted(folder.path()) + " && XDG_CONFIG_HOME=" + Quoted(folder / "config") +
                                    " " + Quoted(SKYLEDGER_CLI) + " " + arguments + " <" + Quoted(stdinfile) + " >" +
                                    Quoted(out) + " 2>" + Quoted(err);
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::Filetext(out), test::Filetext(err)};
    }

    std::string Path(std::string_view name) const { return Quoted(folder / name); }
};

long long Count(const std::filesystem::path& database, const char* table)
{
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_exec(db, sql.c_str(), [](void* result, int, char** values, char**) {
            *static_cast<long long*>(result) = std::atoll(values[0]);
            return 0;
        }, &count, nullptr);
    }
    sqlite3_close(db);
    return count;
}

TEST_F(Clitest, ConvertsTheSampleToAScriptAndADatabase)
{
    const Clirun run = Cli("-d sqlite -o " + Path("out.sql") + " --sqlite-db " + Path("out.db") + " --errors " +
                        Path("errors.txt") + " " + Quoted(sample));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(" Entrys (Payloads) were processed."), std::string::npos) << run.err;
    const std::string script = test::Filetext(folder / "out.sql");
    EXPECT_TRUE(script.starts_with("DROP TABLE if exists payloads;\r\n"));
    EXPECT_GT(Count(folder / "out.db", "payloads"), Count(folder / "out.db", "rocket"));
    EXPECT_GT(Count(folder / "out.db", "rocket"), 0);
}

// The scripts stay byte for byte what the converter wrote before its reading pass was rebuilt.
TEST_F(Clitest, ScriptsAndErrorListsEqualTheGoldenFiles)
{
    const std::string golden = SKYLEDGER_SOURCE_DIR "/tests/golden/";
    const std::pair<std::string, std::string> logs[] = {{"skyledger", SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt"},
                                                        {"databases", SKYLEDGER_SOURCE_DIR "/tests/fixtures/databases.txt"},
                                                        {"synthetic", golden + "synthetic.txt"}};
    for (const auto& [name, log] : logs) {
        for (const char* dialect : {"mysql", "sqlite", "mssql"}) {
            const std::string out = name + "." + dialect + ".sql";
            const std::string errors = name + "." + dialect + ".errors.txt";
            const Clirun run = Cli("-q -d " + std::string(dialect) + " -o " + Path(out) + " --errors " + Path(errors) +
                                   " " + Quoted(log));
            ASSERT_EQ(run.status, 0) << name << " " << dialect << ": " << run.err;
            EXPECT_TRUE(test::Filetext(folder / out) == test::Filetext(golden + out)) << out << " differs";
            const bool listed = std::filesystem::exists(golden + name + ".errors.txt");
            ASSERT_EQ(std::filesystem::exists(folder / errors), listed) << errors;
            if (listed) {
                EXPECT_EQ(test::Filetext(folder / errors), test::Filetext(golden + name + ".errors.txt")) << errors;
            }
        }
    }
}

TEST_F(Clitest, EveryFileWrittenGetsTheModeTheUmaskAllows)
{
    for (const auto& [umask, mode] : {std::pair{"022", 0644}, std::pair{"027", 0640}}) {
        const std::string tag = umask;
        const Clirun run = Cli("-o " + Path("out" + tag + ".sql") + " --sqlite-db " + Path("out" + tag + ".db") +
                                   " --errors " + Path("errors" + tag + ".txt") + " " + Quoted(sample),
                               "/dev/null", umask);
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto* name : {"out", "errors"}) {
            const auto file = folder / (std::string(name) + tag + (name == std::string("out") ? ".sql" : ".txt"));
            EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(mode)) << file;
        }
        EXPECT_EQ(std::filesystem::status(folder / ("out" + tag + ".db")).permissions(), std::filesystem::perms(mode))
            << "the database is a file like the others, umask " << umask;
    }
}

TEST_F(Clitest, WritesToStandardOutputAndReadsStandardInput)
{
    const Clirun run = Cli("--quiet --dialect mssql -", sample);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("IF not exists(SELECT * FROM sys.databases WHERE name = 'Skyledger')\r\n"));
    EXPECT_EQ(run.err.find("Entrys"), std::string::npos) << "--quiet silences the count";
}

TEST_F(Clitest, WithoutErrorsOptionTheListGoesToTheSettingsFolder)
{
    const Clirun run = Cli("-q -o " + Path("out.sql") + " " + Quoted(sample));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "config" / "Vantora" / "errors.txt"));
}

TEST_F(Clitest, WarnsAboutAMissingHeaderAndGoesOn)
{
    const Clirun run = Cli("-o " + Path("out.sql") + " --errors " + Path("e.txt") + " " +
                        Quoted(SKYLEDGER_SOURCE_DIR "/tests/fixtures/default-table.txt"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: Wrong File Format !"), std::string::npos) << run.err;
}

TEST_F(Clitest, ABadLineStopsTheLoadAndWritesNoScript)
{
    test::Writetext(folder / "bad.txt", "#   #\n#  #  #  #\n continuation first\n");
    test::Writetext(folder / "out.sql", "earlier script");
    const Clirun run = Cli("-o " + Path("out.sql") + " --errors " + Path("e.txt") + " " + Path("bad.txt"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("bad.txt: line 3: a continuation line comes before any launch line"), std::string::npos)
        << run.err;
    EXPECT_EQ(test::Filetext(folder / "out.sql"), "earlier script");
}

struct Failurecase {
    const char* name;
    std::string arguments;  // the temporary folder is the working folder
    int status;
    std::string_view message;
};

class Clifailuretest : public Clitest, public testing::WithParamInterface<Failurecase> {};

TEST_P(Clifailuretest, ExitsWithItsStatusAndSaysWhy)
{
    test::Writetext(folder / "empty.txt", "");
    const Clirun run = Cli(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, Clifailuretest,
    testing::Values(
        Failurecase{"NoInput", "", 2, "no INPUT given"},
        Failurecase{"TwoInputs", "a b", 2, "more than one INPUT"},
        Failurecase{"UnknownDialect", "-d oracle x", 2, "unknown dialect \"oracle\""},
        Failurecase{"UnknownOption", "--fast x", 2, "unknown option --fast"},
        Failurecase{"MissingValue", "x -o", 2, "-o needs a file name"},
        Failurecase{"PasswordPromptWithoutServer", "-W --db sqlite:x.db x", 2,
                    "--password-prompt needs --db with a postgresql:// or mariadb:// URL"},
        Failurecase{"MissingInput", "-o out.sql missing.txt", 3, "Cannot read file missing.txt: No such file"},
        Failurecase{"InputIsAFolder", "-o out.sql .", 3, "Cannot read file .: Is a directory"},
        Failurecase{"MissingOutputFolder", "-o nowhere/out.sql " SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt", 3,
                    "Cannot write file nowhere/out.sql: No such file or directory"},
        Failurecase{"EmptyInput", "--errors e.txt -o out.sql empty.txt", 1,
                    "empty.txt: line 1: the launch log has fewer than two lines"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Clitest, AnOptionNotReadKeepsTheURLsPasswordHidden)
{
    for (const std::string arguments : {"--db=postgresql://loader:hunter2@db.example/x x",
                                        "--db=mariadb://loader:hunter2@db.example/x x",
                                        "--fast=postgresql://loader@db.example/x?password=hunter2 x"}) {
        const Clirun run = Cli(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("unknown option --"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("****"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
    }
}

TEST_F(Clitest, HelpAndVersion)
{
    EXPECT_EQ(Cli("--help").status, 0);
    const Clirun version = Cli("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("skyledger2sql-cli 1.0.0.0")) << version.out;
}

TEST_F(Clitest, AFailedDatabaseBuildLeavesNothingBehind)
{
    // a folder stands where the database should go: the build runs, the rename fails
    std::filesystem::create_directory(folder / "db");
    const Clirun run = Cli("-q -o " + Path("out.sql") + " --errors e.txt --sqlite-db db " + Quoted(sample));
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Cannot write file db: Is a directory"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(folder / "db"));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".db.")) << "temporary left: " << entry.path();
    }
}

} // namespace
} // namespace skyledger
