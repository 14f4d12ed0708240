/*
 * Reads the leading number of the update server's version file, with a comma as decimal point,
 * parsing it with from_chars so the result does not depend on the locale.
 */
#include "versionfile.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace skyledger {

std::optional<double> Readserverversion(std::string_view body)
{
    const auto end =
        std::find_if_not(body.begin(), body.end(), [](char c) { return (c >= '0' && c <= '9') || c == ','; });
    std::string number(body.begin(), end);
    if (std::count(number.begin(), number.end(), ',') > 1)
        return std::nullopt;
    std::replace(number.begin(), number.end(), ',', '.');

    // from_chars ignores the C locale and rounds correctly, so "1,14" gives exactly 114 / 100.0.
    double value = 0;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto [stop, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    // Empty text, such as a body that starts with a letter, fails here, and so does a value out of
    // range.
    if (error != std::errc{} || stop != last)
        return std::nullopt;
    return value;
}

} // namespace skyledger
