// The log's bytes as characters: UTF-8 stays, anything else is Windows-1252, and a character cut
// off at the end of a full field is dropped; the tab-separated rows the servers read, and the
// values they would refuse.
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

// Whether a field reached its width is decided on the field as the reader stores it (its trimmed
// text and one blank after it when there is room), not on the trimmed text.
struct Fieldcase {
    const char* name;
    Field field;
    std::string text;  // the trimmed text of the log's column
    std::string characters;
};

class Fieldcharacters : public testing::TestWithParam<Fieldcase> {};

void Assignfield(Satz& record, Field field, std::string_view text)
{
    switch (field) {
    case Field::Payload: record.Payload.assignfield(text); break;
    case Field::Launchnumber: record.Launchnumber.assignfield(text); break;
    case Field::Launchsite: record.Launchsite.assignfield(text); break;
    default: FAIL() << "no case for this field";
    }
}

TEST_P(Fieldcharacters, OnlyACharacterCutAtTheWidthIsDropped)
{
    const Fieldcase& c = GetParam();
    Satz record;
    record.Launchid.assign("2031-001");
    Assignfield(record, c.field, c.text);
    Rowvalues values;
    std::string characters = "no column";
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        for (const Value& value : values.Row(table, record, Rownumbers{true, 1, 0})) {
            if (value.column->source == Source::Text && value.column->field == c.field) {
                characters = Utf8text(value.text, value.filled);
            }
        }
    }
    EXPECT_EQ(characters, c.characters);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Fieldcharacters,
    testing::Values(
        // 15 bytes in a field of 16, 20 in one of 21: nothing was cut off.
        Fieldcase{"SerialNumberShortOfItsWidth", Field::Launchnumber, "E" + std::string(13, ' ') + "\xe8",
                  "E" + std::string(13, ' ') + "\xc3\xa8"},
        Fieldcase{"SiteShortOfItsWidth", Field::Launchsite, "NIIP-5   LC1 Baikon\xe9", "NIIP-5   LC1 Baikon\xc3\xa9"},
        Fieldcase{"CompleteCharacterAtTheWidth", Field::Launchnumber, std::string(14, 'x') + "\xc3\xa9",
                  std::string(14, 'x') + "\xc3\xa9"},
        // 31 bytes for 30: the reader cut the "\xc3\xa9" in two.
        Fieldcase{"CharacterCutAtTheWidth", Field::Payload, std::string(29, 'A') + "\xc3\xa9", std::string(29, 'A')},
        // A lead byte at the very end of a full field may be a cut character: it is dropped.
        Fieldcase{"LeadByteAtTheWidth", Field::Launchnumber, std::string(15, 'x') + "\xe8", std::string(15, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// A launch time PostgreSQL or MariaDB would refuse stops the load before anything is sent, and
// the message names the log's line, the column and the value; the servers' own times pass.
class Capturedbatches final : public Batchloader {
public:
    void Sendall() { Flush(); }
    std::string sent;

protected:
    void Send(Table, const Tsvrows& rows) override { sent += rows.Text(); }
};

struct Timecase {
    const char* name;
    std::string time;  // the stored time, "hh:mm" as the reader makes it
    bool taken;
};

class Launchtimes : public testing::TestWithParam<Timecase> {};

TEST_P(Launchtimes, AreCheckedBeforeTheyAreSent)
{
    const Timecase& c = GetParam();
    Satz record;
    record.Launchid.assign("2031-020");
    record.LaunchTime.assign(c.time);
    record.Line = 7;
    Capturedbatches loader;
    if (c.taken) {
        loader.Take(record);
        loader.Sendall();
        EXPECT_NE(loader.sent.find("2031-020"), std::string::npos);
        return;
    }
    try {
        loader.Take(record);
        FAIL() << "the time was taken";
    } catch (const Loadfailure& failure) {
        EXPECT_EQ(failure.line(), 7u);
        EXPECT_EQ(std::string(failure.what()),
                  "line 7: the launch time (LaunchTime) \"" + std::string(Timetext(c.time)) + "\" is not a time of day");
    }
    loader.Sendall();
    EXPECT_EQ(loader.sent, "") << "nothing of the refused record is sent";
}

INSTANTIATE_TEST_SUITE_P(
    Times, Launchtimes,
    testing::Values(Timecase{"Midnight", "00:00", true}, Timecase{"LastMinute", "23:59", true},
                    Timecase{"EndOfDay", "24:00", true}, Timecase{"BlankIsMidnight", "  :  ", true},
                    Timecase{"OneDigitHour", " 9:30", true}, Timecase{"OneDigitMinute", "12:3 ", true},
                    Timecase{"MinuteSixty", "24:60", false}, Timecase{"PastEndOfDay", "24:01", false},
                    Timecase{"HourTwentyFive", "25:00", false}, Timecase{"NoMinutes", "12:: ", false},
                    Timecase{"Letters", "xy:99", false}, Timecase{"NoHour", "  :30", false},
                    Timecase{"BlankInside", "1 :30", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Launchtimes, AControlCharacterIsShownAsAQuestionMark)
{
    Satz record;
    record.Launchid.assign("2031-020");
    record.LaunchTime.assign("1\x1b:\xe9" "0");
    record.Line = 3;
    Capturedbatches loader;
    EXPECT_THROW(
        {
            try {
                loader.Take(record);
            } catch (const Loadfailure& failure) {
                EXPECT_STREQ(failure.what(), "line 3: the launch time (LaunchTime) \"1?:?0\" is not a time of day");
                throw;
            }
        },
        Loadfailure);
}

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
