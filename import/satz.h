// A record of the launch log: one payload line with the data of its launch, in fixed-size texts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "common/strings.h"
#include "import/schema.h"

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
        if constexpr (N < 8) {
            std::copy_n(text.data(), length_, chars_);  // too short for copies of eight bytes
        } else {
            Copyshort(chars_, text.data(), length_);
        }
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
    Fixedtext<Width(Field::Launchid)> Launchid;
    Fixedtext<Width(Field::LaunchDate)> LaunchDate;  // "DD.MM.YYYY", or spaces when the raw date did not split
    Fixedtext<Width(Field::LaunchTime)> LaunchTime;  // "hh:mm"
    Fixedtext<Width(Field::Cospar)> Cospar;
    Fixedtext<Width(Field::Payload)> Payload;
    Fixedtext<Width(Field::Originalname)> Originalname;
    Fixedtext<Width(Field::Satcat)> Satcat;
    Fixedtext<Width(Field::LaunchVehicle)> LaunchVehicle;
    Fixedtext<Width(Field::Launchnumber)> Launchnumber;
    Fixedtext<Width(Field::Launchsite)> Launchsite;
    Fixedtext<Width(Field::Ref)> Ref;
    double DateCode = 0;  // days since 30 December 1899; 0 while no date was converted
    std::size_t Line = 0;  // the 1-based number of the log's line the record was read from
    bool Success = false;

    /// The text of one of the text fields, Launchid to Ref.
    [[nodiscard]] std::string_view Text(Field field) const noexcept
    {
        switch (field) {
        case Field::Launchid: return Launchid.view();
        case Field::LaunchDate: return LaunchDate.view();
        case Field::LaunchTime: return LaunchTime.view();
        case Field::Cospar: return Cospar.view();
        case Field::Payload: return Payload.view();
        case Field::Originalname: return Originalname.view();
        case Field::Satcat: return Satcat.view();
        case Field::LaunchVehicle: return LaunchVehicle.view();
        case Field::Launchnumber: return Launchnumber.view();
        case Field::Launchsite: return Launchsite.view();
        case Field::Ref: return Ref.view();
        case Field::DateCode:
        case Field::Success: break;
        }
        return {};
    }

    /// True when the record starts a launch: its Launchid is not blank.
    [[nodiscard]] bool Startslaunch() const noexcept { return !Isblanktext(Launchid.view()); }
};

static_assert(std::is_trivially_copyable_v<Satz>);


} // namespace skyledger
