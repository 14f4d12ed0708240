// The reading pass as its consumers see it: whatever pieces the input arrives in, however long its
// lines, and wherever it comes from.
#include "import/reader.h"

#include "tests/support/launchlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace skyledger {
namespace {

using test::Linelist;
using test::Publishedline;

// Places id in both the first and fourth fields. The default date is a real one; tests pass 2001
// Feb 30, a day that does not exist, to get a bad-date report.
Publishedline Launch(std::string_view id, std::string_view date = "1961 Mar  7")
{
    return {id, date, "0412:05", id, "Kestrel 1", "Pustelga", "S00101", "Aster*", "A-101",
            "Northfield Range LC-1", "S", "Hale61"};
}

// Fills only the cospar, payload and satcat columns. The first test expects such a line to still
// give a record, one whose launch id is empty.
std::string Continuation(std::string_view payload)
{
    Publishedline line{};
    line.cospar = "1961-A01B";
    line.payload = payload;
    line.satcat = "S00102";
    return line.Text();
}

// Hands out its text `piece` bytes at a time.
class Piecesource final : public Logsource {
public:
    Piecesource(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
    std::size_t Read(std::span<char> buffer) override
    {
        // Each read gives at most piece bytes, bounded by the buffer and by what remains. For 10
        // bytes with a piece of 7, the reads return 7, then 3, then 0 on every later call.
        const std::size_t count = std::min({piece_, buffer.size(), text_.size()});
        std::copy_n(text_.data(), count, buffer.data());
        text_.remove_prefix(count);
        return count;
    }

private:
    std::string_view text_;
    std::size_t piece_;
};

// Records everything the pass hands on, in the order it comes.
class Journal final : public Recordconsumer {
public:
    void Take(const Satz& record) override
    {
        records.push_back(record);
        events.push_back("record " + std::string(record.Launchid.view()));
    }
    void Baddate(std::size_t line, std::string_view text) override
    {
        events.push_back("bad date " + std::to_string(line));
        baddates.emplace_back(text);
    }
    // Appends to the entry the latest Baddate call opened, so Baddate must have come first for the
    // same line.
    void Baddatecontinues(std::string_view more) override { baddates.back().append(more); }
    void Progress(std::uint64_t bytesread) override
    {
        // Records a test failure, without stopping the pass, if a progress count is ever smaller
        // than the one before.
        EXPECT_GE(bytesread, lastprogress) << "progress never goes back";
        lastprogress = bytesread;
    }

    std::vector<Satz> records;
    std::vector<std::string> events;
    std::vector<std::string> baddates;
    std::uint64_t lastprogress = 0;
};

std::vector<std::string> Launchids(const std::vector<Satz>& records)
{
    std::vector<std::string> ids;
    for (const Satz& record : records) {
        ids.emplace_back(record.Launchid.view());
    }
    return ids;
}

TEST(Readingpass, PiecesOfAnySizeGiveTheSameRecords)
{
    // Every kind of line break, a CR LF that two pieces may split, a last line without a break.
    const std::string text = "#Titles\r\n" + test::Publishedheader() + "\r" + Launch("A1").Text() + "\r\n" +
                             Continuation("B") + "\n" + Launch("A2", "2001 Feb 30").Text() + "\r\r\n" +
                             Launch("A3").Text();
    const auto whole = test::Readtext(text);
    ASSERT_EQ(Launchids(whole.records), (std::vector<std::string>{"A1", "", "A2", "A3"}));
    // Pieces of 1 or 2 bytes end reads between the CR and the LF of a pair, so the same records
    // must come out when a line break is split across two reads.
    for (std::size_t piece : {1u, 2u, 7u, 191u, 4096u}) {
        Piecesource source(text, piece);
        Journal journal;
        const Readreport report = Readlaunchlog(source, journal);
        EXPECT_EQ(Launchids(journal.records), Launchids(whole.records)) << piece;
        EXPECT_EQ(report.Baddates, whole.report.Baddates) << piece;
        EXPECT_EQ(report.Bytesread, text.size()) << piece;
        EXPECT_EQ(journal.lastprogress, text.size()) << piece;
    }
    EXPECT_EQ(whole.report.Baddates, (std::vector<Baddateline>{{5, Launch("A2", "2001 Feb 30").Text()}}))
        << "the line after a lone CR is line 5, and the blank line after it makes no record";
}

TEST(Readingpass, ABadDateComesBeforeItsRecord)
{
    const Linelist lines{"#", test::Publishedheader(), Launch("A1").Text(), Launch("A2", "2001 Feb 30").Text()};
    const std::string text = lines.Text();
    Textsource source(text);
    Journal journal;
    (void)Readlaunchlog(source, journal);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"record A1", "bad date 4", "record A2"}));
}

TEST(Readingpass, ADownloadEndsAtItsFirstNulAndAFileDoesNot)
{
    std::string text = Linelist{"#", test::Publishedheader(), Launch("A1").Text(), Launch("A2").Text()}.Text();
    // Puts a NUL 40 bytes after the first A2 in the text, which the download case's expectation
    // places inside the second launch's payload column.
    text.insert(text.find("A2") + 40, 1, '\0');

    Textsource file(text);
    Recordlist fromfile;
    (void)Readlaunchlog(file, fromfile);
    ASSERT_EQ(fromfile.records.size(), 2u) << "in a file a NUL is a character like any other";
    EXPECT_EQ(fromfile.records[1].Payload.view(), "Kestrel 1 ");

    Textsource download = Downloadedlog(text);
    Recordlist fromdownload;
    const Readreport report = Readlaunchlog(download, fromdownload);
    ASSERT_EQ(fromdownload.records.size(), 2u);
    EXPECT_EQ(fromdownload.records[1].Payload.view(), " ") << "the text ends at the NUL, inside the payload column";
    EXPECT_EQ(report.Bytesread, text.find('\0'));
}

// Lines far longer than any column are read like short ones: what lies beyond the columns counts
// only for the reference, for telling a blank line, and for the list of bad dates.
struct Longlinecase {
    const char* name;
    std::string line;
    std::string ref;  // the stored reference
};

class Longlinetest : public testing::TestWithParam<Longlinecase> {};

constexpr std::size_t Mebibyte = std::size_t{1} << 20;

// Keeps the first 198 bytes of a launch line whose reference is empty and appends ref there, so
// ref starts at byte 198 however long it is.
std::string Withref(std::string_view ref)
{
    auto line = Launch("L1");
    line.ref = "";
    return line.Text().substr(0, 198) + std::string(ref);
}

TEST_P(Longlinetest, GivesTheRecordOfTheWholeLine)
{
    const auto& c = GetParam();
    const std::string text = Linelist{"#", test::Publishedheader(), Launch("A1").Text(), c.line}.Text();
    // Reads the whole text in one piece and then in 64 KiB pieces, so a long line arrives both
    // whole and spread over many reads.
    for (std::size_t piece : {text.size(), std::size_t{65536}}) {
        Piecesource source(text, piece);
        Recordlist list;
        const Readreport report = Readlaunchlog(source, list);
        ASSERT_FALSE(report.Failure) << report.Failure->what();
        ASSERT_EQ(list.records.size(), 2u);
        EXPECT_EQ(list.records[1].Ref.view(), c.ref);
        EXPECT_EQ(list.records[1].Launchid.view(), "L1");
    }
}

// In these cases the stored reference holds at most 94 bytes: R followed by 3 MiB of x keeps R and
// 93 x. In the last case the reference text begins at byte 198 + (1 MiB − 190), that is 1 MiB + 8.
// The expected value is its 19 letters and 75 blanks, 94 bytes, without the ! that comes 2 MiB
// later.
INSTANTIATE_TEST_SUITE_P(
    Lines, Longlinetest,
    testing::Values(
        Longlinecase{"LongReference", Withref("R" + std::string(3 * Mebibyte, 'x')),
                     "R" + std::string(93, 'x')},
        Longlinecase{"ReferenceAfterAMebibyteOfBlanks", Withref(std::string(2 * Mebibyte, ' ') + "late ref  "),
                     "late ref "},
        Longlinecase{"ReferenceTrimmedAtTheEnd", Withref("short" + std::string(2 * Mebibyte, ' ')), "short "},
        Longlinecase{"ReferenceRunningPastTheKeptPart",
                     Withref(std::string(Mebibyte - 190, ' ') + "begins near the end" + std::string(2 * Mebibyte, ' ') + "!"),
                     "begins near the end" + std::string(75, ' ')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Readingpass, ALongBadDateLineIsReportedWhole)
{
    // The bad line exceeds 3 MiB and arrives in 100000-byte pieces. The journal's entry equals it
    // only if Baddate and any Baddatecontinues calls together pass on every byte.
    const std::string bad = Launch("B1", "2001 Feb 30").Text() + std::string(3 * Mebibyte, 'z') + "end";
    const std::string text = Linelist{"#", test::Publishedheader(), Launch("A1").Text(), bad, Launch("A2").Text()}.Text();
    Piecesource source(text, 100000);
    Journal journal;
    const Readreport report = Readlaunchlog(source, journal);
    ASSERT_EQ(journal.baddates.size(), 1u);
    // EXPECT_TRUE reports only the failed expression, where EXPECT_EQ would print both
    // multi-megabyte strings.
    EXPECT_TRUE(journal.baddates[0] == bad) << "the consumer receives every byte of the line";
    ASSERT_EQ(report.Baddates.size(), 1u);
    EXPECT_TRUE(report.Baddates[0].Text == bad);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"record A1", "bad date 4", "record B1", "record A2"}));
}

TEST(Readingpass, ALongFirstLineIsReadTheSameInAnyPieces)
{
    // Before the layout is settled only the start of a very long line is kept, so its bad date is
    // listed with that start; but the same way whatever pieces the bytes come in.
    const std::string first = Launch("B1", "2001 Feb 30").Text() + std::string(Mebibyte + Mebibyte / 2, 'z');
    const std::string text = Linelist{first, test::Publishedheader(), Launch("A1").Text()}.Text();
    std::vector<Readreport> reports;
    for (std::size_t piece : {text.size(), Mebibyte, std::size_t{65536}}) {
        Piecesource source(text, piece);
        Recordlist list;
        reports.push_back(Readlaunchlog(source, list));
        ASSERT_EQ(list.records.size(), 2u) << piece;
        // B1's record keeps Hale61 and 88 of the z bytes as its reference, 94 bytes in all.
        EXPECT_EQ(list.records[0].Ref.view(), "Hale61" + std::string(88, 'z')) << piece;
    }
    ASSERT_EQ(reports[0].Baddates.size(), 1u);
    // Only the line's first mebibyte, 1,048,576 bytes, is listed with the bad date. The readings
    // in 1 MiB and 64 KiB pieces must list exactly the same.
    EXPECT_TRUE(reports[0].Baddates[0].Text == first.substr(0, Mebibyte));
    EXPECT_EQ(reports[1].Baddates, reports[0].Baddates);
    EXPECT_EQ(reports[2].Baddates, reports[0].Baddates);
}

TEST(Readingpass, ALongBlankLineIsNoRecordAndLongHeaderLinesGiveTheirMarkers)
{
    // The header's last marker, the reference's, lies beyond the first mebibyte of its line.
    std::string header = test::Publishedheader();
    // Turns the header's final character into a blank and adds 2 MiB of blanks and a #, so that #
    // is the header's last byte.
    header.back() = ' ';
    header += std::string(2 * Mebibyte, ' ') + "#";
    std::string launch = Launch("A1").Text().substr(0, 198);
    // Pads the launch line with blanks so that Far ref starts at index header.size() − 1, the same
    // index as the header's final #.
    launch.resize(header.size() - 1, ' ');
    launch += "Far ref";
    const std::string text =
        Linelist{"#Titles" + std::string(2 * Mebibyte, 'T'), header, launch, std::string(3 * Mebibyte, ' ')}.Text();
    const auto [records, report] = test::Readtext(text);
    EXPECT_TRUE(report.Headerrecognised);
    // The # stands at index header.size() − 1, so slot 10 is expected to hold that index plus one.
    EXPECT_EQ(report.Columns.slot[10], static_cast<int>(header.size()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Ref.view(), "Far ref ");
    EXPECT_FALSE(report.Failure);
}

} // namespace
} // namespace skyledger
