// The records of a loaded launch log, kept for the window: the data view reads them, and every
// export writes them again, in any dialect.
#pragma once

#include "import/reader.h"
#include "import/satz.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace skyledger {

/// The records in file order, kept compactly: each text once in an arena of fixed blocks (a text
/// equal to the same field of the record before is not stored again, which covers the launch
/// fields that continuation lines copy), and per record its texts' places, its date value and its
/// flag. Nothing is zero-filled or copied as the store grows.
class Launchstore final : public Recordconsumer {
public:
    /// Throws std::length_error when the texts outgrow what the store can address (4 GiB).
    void Take(const Satz& record) override;

    /// Drops every record and frees the memory.
    void Clear() noexcept;

    [[nodiscard]] std::size_t size() const noexcept { return count_; }
    [[nodiscard]] bool empty() const noexcept { return count_ == 0; }

    /// A text field (Launchid to Ref) of record `index`, as the record holds it.
    [[nodiscard]] std::string_view Text(std::size_t index, Field field) const noexcept;
    [[nodiscard]] double Datecode(std::size_t index) const noexcept;
    [[nodiscard]] bool Success(std::size_t index) const noexcept;
    [[nodiscard]] bool Startslaunch(std::size_t index) const noexcept;

    /// Record `index` as a whole.
    [[nodiscard]] Satz Record(std::size_t index) const noexcept;

    /// The bytes the store holds, its blocks counted whole.
    [[nodiscard]] std::size_t Memoryused() const noexcept;

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Satz;
        using difference_type = std::ptrdiff_t;

        Iterator(const Launchstore& store, std::size_t index) : store_(&store), index_(index) {}
        Satz operator*() const { return store_->Record(index_); }
        Iterator& operator++()
        {
            ++index_;
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        const Launchstore* store_;
        std::size_t index_;
    };
    [[nodiscard]] Iterator begin() const { return {*this, 0}; }
    [[nodiscard]] Iterator end() const { return {*this, count_}; }

private:
    struct Entry {
        std::array<std::uint32_t, Textfieldcount> text;  // places of the texts in the arena
        std::int32_t days;                               // the date value, a whole number of days
        bool success;
    };

    // The arena's blocks grow from 4 KiB to 1 MiB, so that a small log takes little memory; a
    // text's place is its block's number and its offset in the block.
    static constexpr std::size_t Blockbytes = std::size_t{1} << 20;
    static constexpr std::size_t Firstblockbytes = std::size_t{1} << 12;
    static constexpr std::size_t Blockentries = std::size_t{1} << 12;

    [[nodiscard]] const Entry& At(std::size_t index) const noexcept;
    [[nodiscard]] std::string_view Arenatext(std::uint32_t place) const noexcept;
    std::uint32_t Storetext(std::string_view text);

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;           // bytes used in the last block
    std::size_t blocksize_ = 0;      // the size of the last block
    std::size_t memoryused_ = 0;     // the sizes of all blocks
    std::vector<std::unique_ptr<Entry[]>> entries_;
    std::size_t count_ = 0;
};

} // namespace skyledger
