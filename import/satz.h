// The store of a loaded launch log: one fixed-size record per payload line, in file order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace skyledger {

/// An 8-bit text held in place with its own length and a fixed maximum of N characters.
/// Longer text is cut to N without notice.
template <std::size_t N>
class Fixedtext {
    static_assert(N > 0 && N < 256);

public:
    static constexpr std::size_t capacity = N;

    constexpr Fixedtext() = default;

    void assign(std::string_view text) noexcept
    {
        length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
        std::copy_n(text.data(), length_, chars_);
    }

    /// Stores a trimmed column text followed by one space, cut to N: the form every
    /// column field takes in the store (a blank column becomes a single space).
    void assignfield(std::string_view trimmed) noexcept
    {
        assign(trimmed);
        if (length_ < N) {
            chars_[length_++] = ' ';
        }
    }

    [[nodiscard]] std::string_view view() const noexcept { return {chars_, length_}; }
    [[nodiscard]] std::size_t size() const noexcept { return length_; }
    [[nodiscard]] bool empty() const noexcept { return length_ == 0; }

    friend bool operator==(const Fixedtext& a, const Fixedtext& b) noexcept
    {
        return a.view() == b.view();
    }

private:
    std::uint8_t length_ = 0;
    char chars_[N] = {};
};

/// One payload line with the data of its launch. A record with a non-blank Launchid starts a
/// launch; the records after it with a blank one are its further payloads.
struct Satz {
    Fixedtext<12> Launchid;
    Fixedtext<10> LaunchDate;     // "DD.MM.YYYY", or spaces when the raw date did not split
    Fixedtext<5> LaunchTime;      // "hh:mm"
    Fixedtext<15> Cospar;
    Fixedtext<30> Payload;
    Fixedtext<25> Originalname;
    Fixedtext<28> Satcat;
    Fixedtext<20> LaunchVehicle;
    Fixedtext<16> Launchnumber;
    Fixedtext<21> Launchsite;
    Fixedtext<94> Ref;
    double DateCode = 0;          // days since 30 December 1899; 0 while no date was converted
    bool Success = false;
};

static_assert(std::is_trivially_copyable_v<Satz>);

using Satzarray = std::vector<Satz>;

} // namespace skyledger
