// Ini files as the maker's programs share them: "[section]" lines open a section, "key=value"
// lines follow; blanks at both ends of a line and around "=" are ignored, lines starting with ";"
// are comments, and section and key names match without regard to case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace skyledger {

/// The value of `key` in `section` of an ini text: the first such key of the first section of
/// that name. Section and key names match without regard to case; blanks at both ends of a line
/// and around "=" are ignored; lines starting with ";" are comments. Empty when absent.
[[nodiscard]] std::string Readinivalue(std::string_view initext, std::string_view section,
                                       std::string_view key);

/// `initext` with `key` of `section` set to `value`, every other byte as it was: an existing key
/// line is replaced in place, a new key goes after the last entry of its section, a new section
/// at the end of the text. New lines use the line break the text already uses (CR LF in an
/// empty text).
[[nodiscard]] std::string Writeinivalue(std::string_view initext, std::string_view section,
                                        std::string_view key, std::string_view value);

/// Sets one key in the ini file `file`, creating the file when missing and otherwise keeping
/// every other line byte for byte. The file is replaced atomically. False when the file exists
/// but cannot be read, when the entry would not read back as written (a line break or "=" in a
/// name, a key that looks like a section line or a comment), or when the new file cannot be
/// written; the old file is then untouched.
bool Writeprofilestring(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

enum class Inireadresult { Read, Missing, Failed };

/// The whole ini file into `contents`; Missing when there is no such file.
Inireadresult Readinifile(const std::filesystem::path& file, std::string& contents);

} // namespace skyledger
