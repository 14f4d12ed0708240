// The version file on the update server: its name and the number it begins with.
#pragma once

#include <optional>
#include <string_view>

namespace skyledger {

/// The number at the start of a version file: the text up to the first character that is
/// neither a digit nor a comma, read with the comma as decimal separator ("1,01\r\n" -> 1.01,
/// "1.01" -> 1). Independent of the user's locale. nullopt when that text is no number (empty,
/// two commas, out of range).
[[nodiscard]] std::optional<double> Readserverversion(std::string_view body);

} // namespace skyledger
