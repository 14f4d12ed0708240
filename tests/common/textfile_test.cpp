#include "common/textfile.h"

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

} // namespace
} // namespace skyledger
