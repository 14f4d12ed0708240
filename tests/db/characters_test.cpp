// The log's bytes as characters: UTF-8 stays, anything else is Windows-1252, and a character cut
// off at the end of a full field is dropped; and the tab-separated rows the servers read.
#include "common/utf8.h"
#include "db/batchloader.h"

#include <gtest/gtest.h>

#include <string>

namespace skyledger {
namespace {

struct Textcase {
    const char* name;
    std::string bytes;
    bool filled;
    std::string characters;
};

class Characters : public testing::TestWithParam<Textcase> {};

TEST_P(Characters, AreDecidedPerText)
{
    const Textcase& c = GetParam();
    EXPECT_EQ(Utf8text(c.bytes, c.filled), c.characters);
    EXPECT_TRUE(Isvalidutf8(Utf8text(c.bytes, c.filled)));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Characters,
    testing::Values(
        Textcase{"Ascii", "Sputnik 1 'PS-1' \\", false, "Sputnik 1 'PS-1' \\"},
        Textcase{"Utf8Stays", "Caf\xc3\xa9 \xe5\xa4\xa9\xe5\xae\xab \xf0\x9f\x9a\x80", false,
                 "Caf\xc3\xa9 \xe5\xa4\xa9\xe5\xae\xab \xf0\x9f\x9a\x80"},
        Textcase{"Latin1Letters", "M\xfcnchen \xc4\xd6\xdc\xdf\xff", false,
                 "M\xc3\xbc" "nchen \xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\xc3\xbf"},
        Textcase{"Windows1252Range", "\x80 \x85 \x91x\x92 \x9c \x9f", false,
                 "\xe2\x82\xac \xe2\x80\xa6 \xe2\x80\x98x\xe2\x80\x99 \xc5\x93 \xc5\xb8"},
        Textcase{"UndefinedBytesKeepTheirNumber", "\x81\x8d\x8f\x90\x9d", false,
                 "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
        // One byte that is not UTF-8 makes the whole text Windows-1252, the valid part too.
        Textcase{"MixedIsWindows1252", "Caf\xc3\xa9 \xe9", false, "Caf\xc3\x83\xc2\xa9 \xc3\xa9"},
        Textcase{"CutCharacterOfAFullFieldIsDropped", "Rocket \xe5\xa4\xa9\xe5", true, "Rocket \xe5\xa4\xa9"},
        Textcase{"CutCharacterOfAShortFieldIsWindows1252", "Rocket \xc3", false, "Rocket \xc3\x83"},
        Textcase{"InvalidInsideAFullField", "a\xc3z\xc3", true, "a\xc3\x83z\xc3\x83"},
        Textcase{"Overlong", "\xc0\xaf", false, "\xc3\x80\xc2\xaf"},
        Textcase{"Surrogate", "\xed\xa0\x80", false, "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        Textcase{"AboveUnicode", "\xf4\x90\x80\x80", false, "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"},
        Textcase{"Empty", "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tsvrows, EscapesWhatEndsAFieldOrARowAndKeepsTheRest)
{
    const Column& text = Columns[0];
    const Column& number = Columns[7];
    const Value row[] = {
        {&text, false, 0, "back\\slash\\", false},
        {&text, false, 0, "tab\there", false},
        {&text, false, 0, "quote ' and \"", false},
        {&text, false, 0, "\\N", false},
        {&text, false, 0, "M\xfcnchen", false},
        {&number, true, 42, {}, false},
    };
    Tsvrows rows;
    rows.Add(row);
    rows.Add(std::span<const Value>(row).subspan(5));
    EXPECT_EQ(rows.Text(), "back\\\\slash\\\\\ttab\\there\tquote ' and \"\t\\\\N\tM\xc3\xbcnchen\t42\n42\n");
    EXPECT_EQ(rows.Rows(), 2u);
}

TEST(Failuretext, NamesTheServerOnOneLine)
{
    EXPECT_EQ(Failuretext("postgresql://u:****@h/db",
                          "connection to server failed: FATAL:  password authentication failed\nfor user \"u\"\n"),
              "postgresql://u:****@h/db: connection to server failed: FATAL: password authentication failed for "
              "user \"u\"");
    EXPECT_EQ(Failuretext("x", ""), "x: unknown failure");
}

} // namespace
} // namespace skyledger
