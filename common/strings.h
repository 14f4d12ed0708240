// The few string helpers every layer shares. Texts are 8-bit; only ASCII letters have a case.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace skyledger {

/// True for the characters that trimming removes: codes 0 to 32.
[[nodiscard]] constexpr bool Isblankchar(char c) noexcept
{
    return static_cast<unsigned char>(c) <= 32;
}

/// True when `text` holds nothing but blank and control characters (or nothing at all).
[[nodiscard]] constexpr bool Isblanktext(std::string_view text) noexcept
{
    return std::ranges::all_of(text, Isblankchar);
}

namespace stringsdetail {

/// The high bit of every byte of `word` that is not blank (a code above 32).
[[nodiscard]] constexpr std::uint64_t Nonblankbytes(std::uint64_t word) noexcept
{
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;
    constexpr std::uint64_t Above32 = 0x5F5F5F5F5F5F5F5F;  // + 0x5F sets the high bit from 0x21 on
    constexpr std::uint64_t Highs = 0x8080808080808080;
    return (((word & Low7) + Above32) | word) & Highs;
}

[[nodiscard]] inline std::uint64_t Load8(const char* at) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

} // namespace stringsdetail

/// `text` without the blank and control characters (codes 0 to 32) at both ends. Fixed columns
/// hold long runs of blanks, so the text is looked at eight bytes at a time.
[[nodiscard]] inline std::string_view Trim(std::string_view text) noexcept
{
    using stringsdetail::Load8;
    using stringsdetail::Nonblankbytes;
    static_assert(std::endian::native == std::endian::little);
    while (text.size() >= 8) {
        if (const std::uint64_t found = Nonblankbytes(Load8(text.data()))) {
            text.remove_prefix(static_cast<std::size_t>(std::countr_zero(found)) / 8);
            break;
        }
        text.remove_prefix(8);
    }
    while (!text.empty() && text.size() < 8 && Isblankchar(text.front())) {
        text.remove_prefix(1);
    }
    while (text.size() >= 8) {
        if (const std::uint64_t found = Nonblankbytes(Load8(text.data() + text.size() - 8))) {
            text.remove_suffix(static_cast<std::size_t>(std::countl_zero(found)) / 8);
            return text;
        }
        text.remove_suffix(8);
    }
    while (!text.empty() && Isblankchar(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// Copies `count` bytes, a few at most (a field of the launch log), without a library call.
inline void Copyshort(char* to, const char* from, std::size_t count) noexcept
{
    if (count >= 8) {
        std::size_t done = 0;
        for (; done + 8 <= count; done += 8) {
            std::memcpy(to + done, from + done, 8);
        }
        std::memcpy(to + count - 8, from + count - 8, 8);  // the rest, overlapping what is done
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = from[i];
        }
    }
}

[[nodiscard]] constexpr bool Isasciidigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

[[nodiscard]] constexpr bool Isasciialnum(char c) noexcept
{
    return Isasciidigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[nodiscard]] constexpr char Asciilower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Equal when ASCII letters are compared without regard to case.
[[nodiscard]] constexpr bool Sameignoringcase(std::string_view a, std::string_view b) noexcept
{
    return std::ranges::equal(a, b, [](char x, char y) { return Asciilower(x) == Asciilower(y); });
}

[[nodiscard]] constexpr bool Startswithignoringcase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && Sameignoringcase(text.substr(0, prefix.size()), prefix);
}

} // namespace skyledger
