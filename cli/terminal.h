// Asking the user at the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skyledger {

/// Shows `prompt` on the controlling terminal (/dev/tty, whatever the standard streams are) and
/// reads one line with echo off. Empty when there is no terminal or the input ends first.
[[nodiscard]] std::optional<std::string> Askpassword(std::string_view prompt);

} // namespace skyledger
