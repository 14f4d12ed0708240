// The exit statuses of skyledger2sql-cli and what it tells the user on each path; nothing is
// written where a run fails, and no temporary file is left behind.
#include "clisupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace skyledger::test {
namespace {

// One command line with its input kind and the expected results: exit status, a piece of standard
// error, and whether out.sql exists afterwards.
struct Exitcase {
    const char* name;
    std::vector<std::string> args;  // after the program; {in}, {out}, {dir} are replaced
    const char* log;                // "good", "badline", "nomarkers", or "" for no input file
    int exitcode;
    const char* stderrpart;  // must appear on standard error
    bool writesoutput;       // {out} exists afterwards
};

void PrintTo(const Exitcase& c, std::ostream* out)
{
    *out << c.name;
}

// Replaces only the first occurrence of each placeholder with a path in the test folder. For
// example, "{dir}/missing.txt" becomes the folder path followed by "/missing.txt".
std::string Fill(std::string arg, const Tempfolder& folder)
{
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", (folder / "in.txt").string()},
                                     {"{out}", (folder / "out.sql").string()},
                                     {"{dir}", folder.path().string()}}) {
        if (const auto at = arg.find(key); at != std::string::npos) {
            arg.replace(at, key.size(), value);
        }
    }
    return arg;
}

// Maps a case's log kind to the text of in.txt. An unknown kind or "" yields an empty string, and
// the test then writes no input file at all.
std::string Logfor(std::string_view kind)
{
    if (kind == "good") {
        return Launchlog(2);
    }
    if (kind == "badline") {
        return Logwithbadline();
    }
    // The log has no header lines, only a launch line and its continuation, with LF line ends.
    if (kind == "nomarkers") {
        // Read with the default table: "Wrong File Format !", then the records.
        return Publishedline{"A-1", "2001 Jan  5", "1928", "A-1A", "P", "O", "S1", "V", "N", "Site", "S", "Ref"}.Text() +
               "\n" + Continuationline("A-1B", "Q", "S2") + "\n";
    }
    return {};
}

class Exitstatus : public ::testing::TestWithParam<Exitcase> {};

// Builds the command line from a fixed --errors path and the filled case arguments, then checks
// status, message and out.sql. It also checks that no other file, such as errors.txt or a
// temporary, was added to the folder.
TEST_P(Exitstatus, TellsTheUserAndWritesOnlyOnSuccess)
{
    const Exitcase& c = GetParam();
    Tempfolder folder;
    if (const std::string log = Logfor(c.log); !log.empty()) {
        Writetext(folder / "in.txt", log);
    }
    std::vector<std::string> args{Cli, "--errors", (folder / "errors.txt").string()};
    for (const auto& arg : c.args) {
        args.push_back(Fill(arg, folder));
    }
    // This is taken after in.txt is written and before the run, so the comparison sees only what
    // the program adds.
    const auto before = Names(folder.path());

    const Childresult result = Runchild(args);

    // A signal of 0 means the program ended by itself rather than being ended by a signal such as
    // a crash.
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitcode, c.exitcode) << result.err;
    // stderrpart is filled too, so cases such as InputMissing can expect the full path in the
    // message.
    EXPECT_NE(result.err.find(Fill(c.stderrpart, folder)), std::string::npos) << result.err;
    EXPECT_EQ(std::filesystem::exists(folder / "out.sql"), c.writesoutput);
    auto after = Names(folder.path());
    // out.sql is dropped from the set because its presence was already checked against
    // writesoutput.
    after.erase("out.sql");
    EXPECT_EQ(after, before) << "files left behind in the folder";
}

// Exit status 0 means success, warnings included. Status 2 marks a command-line error, 3 a file
// that cannot be read or written, and 1 a line the load stops at. Converts expects 4 payloads,
// since Launchlog(2) gives two launches of two each. The timeout range is 1 to 2147483, so 0 and
// 2147484 sit just outside it.
const Exitcase Exitcases[] = {
    {"Converts", {"-o", "{out}", "{in}"}, "good", 0, "4 Entrys (Payloads) were processed.", true},
    {"WarnsWithoutMarkers", {"-o", "{out}", "{in}"}, "nomarkers", 0, "Wrong File Format !", true},
    {"NoInput", {}, "", 2, "no INPUT given", false},
    {"TwoInputs", {"{in}", "{in}"}, "good", 2, "more than one INPUT", false},
    {"UnknownOption", {"--frobnicate", "{in}"}, "good", 2, "unknown option --frobnicate", false},
    {"UnknownDialect", {"-d", "oracle", "{in}"}, "good", 2, "unknown dialect \"oracle\"", false},
    {"DialectWithoutValue", {"{in}", "--dialect"}, "good", 2, "--dialect needs a dialect", false},
    {"OutputWithoutValue", {"{in}", "-o"}, "good", 2, "-o needs a file name", false},
    {"TimeoutWithoutValue", {"{in}", "--timeout"}, "good", 2, "--timeout needs a number of seconds", false},
    {"TimeoutNotANumber", {"--timeout", "soon", "{in}"}, "good", 2, "--timeout takes whole seconds", false},
    {"TimeoutZero", {"--timeout", "0", "{in}"}, "good", 2, "from 1 to 2147483, not \"0\"", false},
    {"TimeoutTooLong", {"--timeout", "2147484", "{in}"}, "good", 2, "not \"2147484\"", false},
    {"TimeoutForAFile", {"--timeout", "5", "-o", "{out}", "{in}"}, "good", 0, "4 Entrys", true},
    {"InputMissing", {"-o", "{out}", "{dir}/missing.txt"}, "", 3, "{dir}/missing.txt", false},
    {"InputIsAFolder", {"-o", "{out}", "{dir}"}, "", 3, "{dir}", false},
    {"OutputFolderMissing", {"-o", "{dir}/nowhere/out.sql", "{in}"}, "good", 3, "{dir}/nowhere/out.sql", false},
    {"OutputIsAFolder", {"-o", "{dir}", "{in}"}, "good", 3, "{dir}", false},
    {"BadLineWritesNothing", {"-o", "{out}", "{in}"}, "badline", 1, "line 3", false},
};

INSTANTIATE_TEST_SUITE_P(Cli, Exitstatus, ::testing::ValuesIn(Exitcases),
                         [](const auto& info) { return std::string(info.param.name); });

// --help and --version exit with 0 and print to standard output.
TEST(Exitstatus, HelpAndVersionGoToStandardOutput)
{
    const Childresult help = Runchild({Cli, "--help"});
    EXPECT_EQ(help.exitcode, 0);
    EXPECT_NE(help.out.find("Usage: skyledger2sql-cli"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    const Childresult version = Runchild({Cli, "--version"});
    EXPECT_EQ(version.exitcode, 0);
    EXPECT_TRUE(version.out.starts_with("skyledger2sql-cli ")) << version.out;
}

// "-" names standard input, which Childoptions.input fills from in.txt. The message must then say
// "standard input" rather than a path, and nothing may be printed.
TEST(Exitstatus, BadLineFromStandardInputWritesNoScript)
{
    Tempfolder folder;
    Writetext(folder / "in.txt", Logwithbadline());
    Childoptions options;
    options.input = folder / "in.txt";
    const Childresult result = Runchild({Cli, "--errors", (folder / "errors.txt").string(), "-"}, options);
    EXPECT_EQ(result.exitcode, 1) << result.err;
    EXPECT_NE(result.err.find("standard input"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << "a stopped load must not print a partial script";
}

} // namespace
} // namespace skyledger::test
