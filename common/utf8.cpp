#include "utf8.h"

#include <array>
#include <cstdint>

namespace skyledger {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`; 0 when it is not one. `complete`
// is false when the text ends inside a sequence that was valid so far.
std::size_t Sequencelength(std::string_view text, bool& complete) noexcept
{
    complete = true;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, narrowed against overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) {
            complete = false;
            return 0;
        }
        const unsigned char c = byte(i);
        if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) {
            return 0;
        }
    }
    return length;
}

// Where the valid UTF-8 of `text` ends: its size when all of it is valid. `cutoff` tells whether
// what follows is only an incomplete sequence at the very end.
std::size_t Validprefix(std::string_view text, bool& cutoff) noexcept
{
    cutoff = false;
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII, the common case, are passed eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t eight = 0;
            for (std::size_t k = 0; k < 8; ++k) {
                eight |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i + k])) << (8 * k);
            }
            if ((eight & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= text.size()) {
            break;
        }
        bool complete = true;
        const std::size_t length = Sequencelength(text.substr(i), complete);
        if (length == 0) {
            cutoff = !complete;
            return i;
        }
        i += length;
    }
    return text.size();
}

// Windows-1252's characters for the bytes 0x80 to 0x9F; the undefined ones keep their number.
constexpr std::array<char16_t, 32> Cp1252high{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void Appendcodepoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

bool Isvalidutf8(std::string_view text) noexcept
{
    bool cutoff = false;
    return Validprefix(text, cutoff) == text.size();
}

void Appendutf8(std::string& out, std::string_view text, bool filled)
{
    bool cutoff = false;
    const std::size_t valid = Validprefix(text, cutoff);
    if (valid == text.size() || (filled && cutoff)) {
        out.append(text.substr(0, valid));
        return;
    }
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        Appendcodepoint(out, c >= 0x80 && c <= 0x9F ? Cp1252high[c - 0x80] : c);
    }
}

std::string Utf8text(std::string_view text, bool filled)
{
    std::string out;
    Appendutf8(out, text, filled);
    return out;
}

} // namespace skyledger
