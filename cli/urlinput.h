// An http:// or https:// URL as the command line's INPUT.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace skyledger {

/// True when INPUT names an http:// or https:// URL rather than a file.
[[nodiscard]] bool Isurlinput(std::string_view input) noexcept;

/// The body of `url`, fetched with the program's HTTP client; the running byte count goes to
/// standard error when that is a terminal. A transfer that receives nothing for `timeout` fails.
/// Throws Filefailure naming the URL and the reason, also in a build without the network client.
[[nodiscard]] std::string Fetchurlinput(const std::string& url, std::chrono::seconds timeout);

} // namespace skyledger
