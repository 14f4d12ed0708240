// Text of the launch log as characters: its bytes are UTF-8 where they form valid UTF-8, and
// Windows-1252 otherwise. Databases that store characters (PostgreSQL, MariaDB with utf8mb4,
// SQLite) receive every text through here.
#pragma once

#include <string>
#include <string_view>

namespace skyledger {

/// True when `text` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool Isvalidutf8(std::string_view text) noexcept;

/// Appends `text` as UTF-8, deciding for the text as a whole: valid UTF-8 is copied as it is;
/// when `filled` (the text reached the width of its field, so the reader may have cut it inside
/// a character) and the text is valid UTF-8 but for an incomplete sequence at its very end, that
/// sequence is dropped; anything else is read as Windows-1252, one character per byte (the five
/// bytes Windows-1252 leaves undefined become the control characters of the same number).
void Appendutf8(std::string& out, std::string_view text, bool filled = false);

[[nodiscard]] std::string Utf8text(std::string_view text, bool filled = false);

} // namespace skyledger
