// Whole-file reading, line splitting and atomic replacement of files.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skyledger {

/// A file that could not be read or written; the message names the file and the reason.
class Filefailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The whole file as 8-bit text. Throws Filefailure.
[[nodiscard]] std::string Readtextfile(const std::filesystem::path& path);

/// Splits at CR LF, a lone LF or a lone CR; a final line without a break counts, and a break at
/// the very end adds no empty line. The views point into `text`.
[[nodiscard]] std::vector<std::string_view> Splitlines(std::string_view text);

/// `text` up to its first NUL character.
[[nodiscard]] std::string_view Uptonul(std::string_view text) noexcept;

/// Lines joined with CR LF after each.
[[nodiscard]] std::string Joinlines(const std::vector<std::string_view>& lines);

/// Replaces `path` with `contents` atomically: the bytes go to a temporary file in the same
/// folder, which is renamed over `path` only when every byte was written. A failure leaves any
/// earlier file intact and throws Filefailure. A symbolic link stays and its file is replaced;
/// a device or a pipe (such as /dev/stdout) is written in place.
void Writefileatomically(const std::filesystem::path& path, std::string_view contents);

} // namespace skyledger
