// errors.txt that cannot be written: the load fails, the count message is not shown, the user
// reads which file could not be written, and no script is written.
#include "clisupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace skyledger::test {
namespace {

struct Errorscase {
    const char* name;
    const char* errorsfile;  // below the test folder
};

// gtest calls this to print the parameter in failure messages; printing only the name keeps them
// short.
void PrintTo(const Errorscase& c, std::ostream* out)
{
    *out << c.name;
}

class Errorsfile : public ::testing::TestWithParam<Errorscase> {};

// Runs the program twice on a log with a bad date, so errors.txt must be written. One run writes
// the script to out.sql and the other to standard output, so both output paths are held to the
// same rules.
TEST_P(Errorsfile, UnwritableFailsTheRun)
{
    Tempfolder folder;
    std::filesystem::create_directory(folder / "afolder");
    Writetext(folder / "in.txt", Logwithbaddate());
    // An existing out.sql with known text shows that the failed run left it untouched.
    Writetext(folder / "out.sql", "earlier");
    const auto errors = folder / GetParam().errorsfile;

    const Childresult toFile =
        Runchild({Cli, "--errors", errors.string(), "-o", (folder / "out.sql").string(), (folder / "in.txt").string()});
    const Childresult toStdout = Runchild({Cli, "--errors", errors.string(), (folder / "in.txt").string()});

    // Both runs must exit with status 3, name the errors.txt path on standard error, and must not
    // show the count message.
    for (const Childresult& result : {toFile, toStdout}) {
        EXPECT_EQ(result.exitcode, 3) << result.err;
        EXPECT_NE(result.err.find(errors.string()), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Entrys (Payloads) were processed."), std::string::npos)
            << "the count message was shown although errors.txt failed: " << result.err;
    }
    EXPECT_TRUE(toStdout.out.empty()) << "a script was printed although the load failed";
    EXPECT_EQ(Filetext(folder / "out.sql"), "earlier");
    // Only the three entries made here may remain: no errors.txt, no temporary file and no new
    // script.
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"afolder", "in.txt", "out.sql"}));
}

// The cases are a missing parent folder, a name that is already a folder, and a parent that is the
// regular file in.txt.
INSTANTIATE_TEST_SUITE_P(Cli, Errorsfile,
                         ::testing::Values(Errorscase{"FolderMissing", "missing/errors.txt"},
                                           Errorscase{"NameIsAFolder", "afolder"},
                                           Errorscase{"BelowAFile", "in.txt/errors.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Errorsfile, WrittenBesideTheScriptWhenADateFails)
{
    Tempfolder folder;
    const std::string log = Logwithbaddate();
    Writetext(folder / "in.txt", log);
    const Childresult result = Runchild({Cli, "--errors", (folder / "errors.txt").string(), "-o",
                                         (folder / "out.sql").string(), (folder / "in.txt").string()});
    EXPECT_EQ(result.exitcode, 0) << result.err;
    // The log holds one good launch of two payloads plus the bad launch, so three payloads are
    // counted.
    EXPECT_NE(result.err.find("3 Entrys (Payloads) were processed."), std::string::npos) << result.err;
    // errors.txt must hold exactly the bad launch line to the end of the log, which is that line
    // and its CRLF.
    const std::string badline = log.substr(log.find("X-1"));
    EXPECT_EQ(Filetext(folder / "errors.txt"), badline);
}

} // namespace
} // namespace skyledger::test
