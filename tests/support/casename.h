// Short readable names for the cases of a table test.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace skyledger::test {

/// `text` as a test name: letters and digits as they are, each run of anything else one "_",
/// followed by the case's number, which keeps names unique ("Blank" for a text without either).
inline std::string Casename(std::string_view text, std::size_t index)
{
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 128) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    if (name.empty()) {
        name = "Blank_";
    } else if (name.back() != '_') {
        name += '_';
    }
    return name + std::to_string(index);
}

} // namespace skyledger::test
