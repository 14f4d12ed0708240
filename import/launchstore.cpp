/*
 * Keeps records in two growing lists of blocks: an arena of texts, each preceded by a length byte,
 * and arrays of fixed-size entries holding each field's arena place, the day count and the flag.
 * Take appends an entry and reuses the previous record's place for any field whose text is
 * unchanged; it copies other texts in through Storetext. Readers rebuild fields or whole records
 * through At and Arenatext. A place packs the block number above a 20-bit offset, so a block holds
 * at most 1 MiB and there can be at most 4096 blocks.
 */
#include "launchstore.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace skyledger {

namespace {

constexpr std::uint32_t Placebits = 20;  // a place is a block number and an offset in the block

} // namespace

const Launchstore::Entry& Launchstore::At(std::size_t index) const noexcept
{
    // Entries sit in blocks of 4096; for example, index 5000 is block 1, slot 904.
    return entries_[index / Blockentries][index % Blockentries];
}

std::string_view Launchstore::Arenatext(std::uint32_t place) const noexcept
{
    const char* at = blocks_[place >> Placebits].get() + (place & ((1u << Placebits) - 1));
    // The length byte is read as unsigned so that lengths from 128 to 255 are not negative.
    return {at + 1, static_cast<unsigned char>(*at)};
}

std::uint32_t Launchstore::Storetext(std::string_view text)
{
    // Every text fits its field, so its length fits the byte in front of it.
    const std::size_t needed = 1 + text.size();
    // With blocksize_ at 0, the first text always opens a block. A text that does not fit the rest
    // of the last block starts a new one, and the leftover bytes are not used.
    if (used_ + needed > blocksize_) {
        if (blocks_.size() >= (std::size_t{1} << (32 - Placebits))) {
            throw std::length_error("the launch log is too large to be kept in memory");
        }
        // Sizes double with each block (4 KiB, 8 KiB, and so on), and from the ninth block on they
        // are 1 MiB.
        blocksize_ = std::min(Blockbytes, Firstblockbytes << std::min<std::size_t>(blocks_.size(), 8));
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blocksize_));
        memoryused_ += blocksize_;
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    at[0] = static_cast<char>(text.size());
    std::memcpy(at + 1, text.data(), text.size());
    const auto place = static_cast<std::uint32_t>(((blocks_.size() - 1) << Placebits) | used_);
    used_ += needed;
    return place;
}

void Launchstore::Take(const Satz& record)
{
    // Entry blocks are not zero-filled because every member of an entry is written before count_
    // counts it.
    if (count_ % Blockentries == 0) {
        entries_.push_back(std::make_unique_for_overwrite<Entry[]>(Blockentries));
    }
    Entry& entry = entries_.back()[count_ % Blockentries];
    // Taken before count_ grows, so it points at the record just before this one.
    const Entry* previous = count_ > 0 ? &At(count_ - 1) : nullptr;
    for (std::size_t f = 0; f < Textfieldcount; ++f) {
        const std::string_view text = record.Text(static_cast<Field>(f));
        // Equal texts share one place, so unchanged fields cost no arena bytes.
        if (previous != nullptr && Arenatext(previous->text[f]) == text) {
            entry.text[f] = previous->text[f];
        } else {
            entry.text[f] = Storetext(text);
        }
    }
    // Date values are whole days: 0 or a converted calendar date of the years 1 to 9999.
    entry.days = static_cast<std::int32_t>(record.DateCode);
    entry.success = record.Success;
    ++count_;
}

void Launchstore::Clear() noexcept
{
    blocks_.clear();
    // shrink_to_fit releases the vectors' own storage too, which Memoryused counts by capacity.
    blocks_.shrink_to_fit();
    entries_.clear();
    entries_.shrink_to_fit();
    used_ = 0;
    blocksize_ = 0;
    memoryused_ = 0;
    count_ = 0;
}

std::string_view Launchstore::Text(std::size_t index, Field field) const noexcept
{
    return Arenatext(At(index).text[static_cast<std::size_t>(field)]);
}

double Launchstore::Datecode(std::size_t index) const noexcept
{
    return At(index).days;
}

bool Launchstore::Success(std::size_t index) const noexcept
{
    return At(index).success;
}

bool Launchstore::Startslaunch(std::size_t index) const noexcept
{
    return !Isblanktext(Text(index, Field::Launchid));
}

Satz Launchstore::Record(std::size_t index) const noexcept
{
    Satz record;
    record.Launchid.assign(Text(index, Field::Launchid));
    record.LaunchDate.assign(Text(index, Field::LaunchDate));
    record.LaunchTime.assign(Text(index, Field::LaunchTime));
    record.Cospar.assign(Text(index, Field::Cospar));
    record.Payload.assign(Text(index, Field::Payload));
    record.Originalname.assign(Text(index, Field::Originalname));
    record.Satcat.assign(Text(index, Field::Satcat));
    record.LaunchVehicle.assign(Text(index, Field::LaunchVehicle));
    record.Launchnumber.assign(Text(index, Field::Launchnumber));
    record.Launchsite.assign(Text(index, Field::Launchsite));
    record.Ref.assign(Text(index, Field::Ref));
    record.DateCode = Datecode(index);
    record.Success = Success(index);
    return record;
}

std::size_t Launchstore::Memoryused() const noexcept
{
    // Whole entry blocks and the pointer slots of both vectors are added to the arena's block
    // sizes.
    return memoryused_ + entries_.size() * Blockentries * sizeof(Entry) +
           (blocks_.capacity() + entries_.capacity()) * sizeof(void*);
}

} // namespace skyledger
