#include "common/textfile.h"

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace skyledger {
namespace {

struct Splitcase {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> lines;
};

class Splitlinestest : public testing::TestWithParam<Splitcase> {};

TEST_P(Splitlinestest, EndsLinesAtCrLfLfAndCr)
{
    EXPECT_EQ(Splitlines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, Splitlinestest,
    testing::Values(Splitcase{"Empty", "", {}},
                    Splitcase{"AllThreeBreaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    Splitcase{"FinalBreakAddsNoLine", "a\r\n", {"a"}},
                    Splitcase{"FinalLineWithoutBreakCounts", "a\nb", {"a", "b"}},
                    Splitcase{"EmptyLinesStay", "\n\r\n\r", {"", "", ""}},
                    Splitcase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                    Splitcase{"NulIsText", std::string_view("a\0b\n", 4), {std::string_view("a\0b", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Textfile, UptonulAndJoinlines)
{
    EXPECT_EQ(Uptonul(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(Uptonul("abc"), "abc");
    EXPECT_EQ(Joinlines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(Joinlines({}), "");
}

TEST(Textfile, ReadsBytesUnchanged)
{
    test::Tempfolder folder;
    const std::string bytes("\xff\0\r\n\x80", 5);
    test::Writetext(folder / "in.txt", bytes);
    EXPECT_EQ(Readtextfile(folder / "in.txt"), bytes);
}

TEST(Textfile, ReadFailuresNameTheFile)
{
    test::Tempfolder folder;
    for (const auto& path : {folder / "missing.txt", folder.path()}) {
        try {
            (void)Readtextfile(path);
            FAIL() << path;
        } catch (const Filefailure& failure) {
            EXPECT_NE(std::string(failure.what()).find(path.string()), std::string::npos) << failure.what();
        }
    }
}

TEST(Writefileatomically, ReplacesTheFileAndLeavesNoTemporary)
{
    test::Tempfolder folder;
    const auto target = folder / "script.sql";
    test::Writetext(target, "old");
    ::chmod(target.c_str(), 0640);
    Writefileatomically(target, "new contents");
    EXPECT_EQ(test::Filetext(target), "new contents");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640)) << "a replaced file keeps its mode";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(Writefileatomically, AFailureKeepsTheEarlierFile)
{
    test::Tempfolder folder;
    const auto target = folder / "script.sql";
    test::Writetext(target, "old");
    if (::geteuid() != 0) {  // root may write into a read-only folder
        ::chmod(folder.path().c_str(), 0500);
        EXPECT_THROW(Writefileatomically(target, "new"), Filefailure);
        ::chmod(folder.path().c_str(), 0700);
        EXPECT_EQ(test::Filetext(target), "old");
    }
    try {
        Writefileatomically(folder / "missing" / "script.sql", "new");
        FAIL();
    } catch (const Filefailure& failure) {
        EXPECT_NE(std::string(failure.what()).find("missing/script.sql"), std::string::npos) << failure.what();
    }
}

// Sets the umask for its life.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

std::filesystem::perms Mode(const std::filesystem::path& file)
{
    return std::filesystem::status(file).permissions() & std::filesystem::perms::all;
}

TEST(Atomicfile, ANewFileGetsWhatTheUmaskAllows)
{
    test::Tempfolder folder;
    for (const auto& [mask, mode] : {std::pair{022, 0644}, std::pair{077, 0600}, std::pair{002, 0664}}) {
        const Umask umask(static_cast<mode_t>(mask));
        const auto target = folder / ("new" + std::to_string(mask));
        Writefileatomically(target, "x");
        EXPECT_EQ(Mode(target), std::filesystem::perms(mode)) << "umask " << mask;
        Temporaryfile temporary(folder / ("db" + std::to_string(mask)));
        EXPECT_EQ(Mode(temporary.Name()), std::filesystem::perms(mode)) << "a temporary file for a database, umask " << mask;
    }
}

TEST(Atomicfile, WithoutCommitTheTargetStaysAndNothingIsLeft)
{
    test::Tempfolder folder;
    const auto target = folder / "script.sql";
    test::Writetext(target, "old");
    {
        Atomicfile file(target);
        file.Write("new, but never committed");
    }
    {
        Temporaryfile temporary(target);
        test::Writetext(temporary.Name(), "a database never put in place");
    }
    EXPECT_EQ(test::Filetext(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "no temporary file is left";

    {
        Atomicfile file(target);
        file.Write("new ");
        file.Write("in pieces");
        EXPECT_EQ(test::Filetext(target), "old") << "the target changes only at the commit";
        file.Commit();
    }
    EXPECT_EQ(test::Filetext(target), "new in pieces");
}

// The temporary files that killed programs left beside a target go; the files of programs that
// run, other temporary files and the user's own stay.
TEST(Temporaryfile, ALaterOneRemovesOnlyWhatAGoneOwnerLeft)
{
    test::Tempfolder folder;
    const auto target = folder / "sky.db";
    // A process that has ended and been reaped: its number names no process now.
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getppid());

    const std::set<std::string> removed{".sky.db." + dead + "-Ab3dE9"};
    const std::set<std::string> kept{
        ".sky.db." + alive + "-Ab3dE9",      // its owner runs
        ".sky.db.Ab3dE9",                    // a script's temporary file, which has no owner in its name
        ".sky.db." + dead + "-Ab3d",         // not a name Temporaryfile gives
        ".sky.db." + dead + "-Ab3dE9.keep",  // the user's
        ".sky.db." + dead + "-Ab3dE!",       // the user's
        ".other.db." + dead + "-Ab3dE9",     // another target's
        ".sky.db." + dead + "-LockdX",       // held locked by a program that runs
        "sky.db",
    };
    for (const auto& name : removed) {
        test::Writetext(folder / name, "left by a killed load");
    }
    for (const auto& name : kept) {
        test::Writetext(folder / name, "stays");
    }
    const int locked = ::open((folder / (".sky.db." + dead + "-LockdX")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    // The lock of another open file description, as another process holds it.
    Temporaryfile::Removeleftovers(target);
    ::close(locked);

    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, kept);
}

TEST(Temporaryfile, ItsNameHoldsItsOwnersProcessId)
{
    test::Tempfolder folder;
    const Temporaryfile temporary(folder / "sky.db");
    const std::string name = temporary.Name().filename().string();
    EXPECT_TRUE(name.starts_with(".sky.db." + std::to_string(::getpid()) + "-")) << name;
    Temporaryfile::Removeleftovers(folder / "sky.db");
    EXPECT_TRUE(std::filesystem::exists(temporary.Name())) << "a living owner's file stays";
}

TEST(Atomicfile, ASymbolicLinkStaysAndItsFileIsReplaced)
{
    test::Tempfolder folder;
    test::Writetext(folder / "real.sql", "old");
    std::filesystem::create_symlink("real.sql", folder / "link.sql");
    Writefileatomically(folder / "link.sql", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.sql"));
    EXPECT_EQ(test::Filetext(folder / "real.sql"), "new");
}

TEST(Atomicfile, APipeReceivesEverythingAtTheCommitOrNothing)
{
    test::Tempfolder folder;
    const auto pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = test::Filetext(pipe); });
    {
        Atomicfile dropped(pipe);
        dropped.Write("never sent");
    }
    Atomicfile file(pipe);
    file.Write("all ");
    file.Write("of it");
    file.Commit();
    reader.join();
    EXPECT_EQ(received, "all of it");
    EXPECT_TRUE(std::filesystem::is_fifo(pipe)) << "a pipe is written through, never replaced";
}

TEST(Atomicfile, AFullDeviceFailsTheCommit)
{
    Atomicfile file("/dev/full");
    file.Write("more than fits");
    EXPECT_THROW(file.Commit(), Filefailure);
}

} // namespace
} // namespace skyledger
