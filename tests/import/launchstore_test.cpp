/*
 * Checks that Launchstore gives back each Satz exactly as Take received it, whether read by
 * position, by iteration or as single texts. A round trip over the sample launch log compares
 * every text field, the date code, the success flag and Startslaunch. Further tests feed texts
 * equal to the previous record's, and 100000 records to check the memory bound and Clear.
 */
#include "import/launchstore.h"

#include "common/textfile.h"
#include "tests/support/launchlines.h"

#include <gtest/gtest.h>

namespace skyledger {
namespace {

// Walks field indices 0 to Textfieldcount-1 as Field values, so every text field is compared by
// value. Only the date code and the success flag are compared besides.
void Expectsame(const Satz& kept, const Satz& read, std::size_t index)
{
    for (std::size_t f = 0; f < Textfieldcount; ++f) {
        const auto field = static_cast<Field>(f);
        EXPECT_EQ(kept.Text(field), read.Text(field)) << "record " << index << ", " << Info(field).name;
    }
    EXPECT_EQ(kept.DateCode, read.DateCode) << index;
    EXPECT_EQ(kept.Success, read.Success) << index;
}

TEST(Launchstore, GivesBackEveryRecordAsItWasTaken)
{
    const std::string text = Readtextfile(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt");
    const auto read = test::Readtext(text);
    // The floor of 41 records keeps the test from passing on an empty or truncated sample.
    ASSERT_GT(read.records.size(), 40u);

    Launchstore store;
    for (const Satz& record : read.records) {
        store.Take(record);
    }
    ASSERT_EQ(store.size(), read.records.size());
    std::size_t index = 0;
    // Iteration must follow the order of Take, since position index is compared with the index-th
    // record read.
    for (const Satz& kept : store) {
        Expectsame(kept, read.records[index], index);
        EXPECT_EQ(store.Startslaunch(index), read.records[index].Startslaunch());
        ++index;
    }
    EXPECT_EQ(index, store.size());
}

TEST(Launchstore, ATextEqualToTheOneBeforeIsSharedButStaysItsOwn)
{
    Satz first;
    first.Launchid.assign("A1");
    first.Payload.assignfield("Same");
    first.Ref.assignfield("Ref");
    first.DateCode = 21097;
    first.Success = true;
    // second shares first's payload text but differs in reference and success. Reading it back
    // must not pick up any of first's other values.
    Satz second = first;
    // An empty launch id here goes with Startslaunch(1) being false below.
    second.Launchid.assign("");
    second.Ref.assignfield("Other");
    second.Success = false;
    Satz third = second;
    // The payload begins with the previous text, so a match on the prefix alone would give the
    // wrong payload back.
    third.Payload.assignfield("Same but longer");

    Launchstore store;
    for (const Satz& record : {first, second, third}) {
        store.Take(record);
    }
    Expectsame(store.Record(0), first, 0);
    Expectsame(store.Record(1), second, 1);
    Expectsame(store.Record(2), third, 2);
    EXPECT_FALSE(store.Startslaunch(1));
}

TEST(Launchstore, GrowsInBlocksAndClears)
{
    Satz record;
    record.Launchid.assign("A");
    Launchstore store;
    for (int i = 0; i < 100000; ++i) {
        // Only the payload changes per record. assignfield stores "99999" as "99999 " with a
        // trailing space, while assign keeps "A" as it is.
        record.Payload.assignfield(std::to_string(i));
        store.Take(record);
    }
    EXPECT_EQ(store.Text(99999, Field::Payload), "99999 ");
    EXPECT_EQ(store.Text(12345, Field::Launchid), "A");
    // The bound is 8,000,000 bytes for 100000 records, that is under 80 bytes each.
    EXPECT_LT(store.Memoryused(), 100000u * 80u) << "about 60 bytes a record here, not a whole fixed record";
    // Clear must give back all memory, not just empty the store.
    store.Clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.Memoryused(), 0u);
}

} // namespace
} // namespace skyledger
