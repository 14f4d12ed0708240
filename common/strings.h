// The few string helpers every layer shares. Texts are 8-bit; only ASCII letters have a case.
#pragma once

#include <algorithm>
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

/// `text` without the blank and control characters (codes 0 to 32) at both ends.
[[nodiscard]] std::string_view Trim(std::string_view text) noexcept;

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
