// The running program's version (the four numbers of its file version) and its display forms.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace skyledger {

/// The four numbers of a file version: major.minor.release.build.
struct Fileversion {
    std::uint16_t Major = 1;
    std::uint16_t Minor = 0;
    std::uint16_t Release = 0;
    std::uint16_t Build = 0;
};

/// Where the file version comes from; nullopt when it can't be read.
using Versionsource = std::function<std::optional<Fileversion>()>;

/// The version this program was built as (the project version of the build).
[[nodiscard]] std::optional<Fileversion> Buildversion() noexcept;

/// "major.minor.release Build: build", e.g. "1.0.0 Build: 0".
[[nodiscard]] std::string Versiontext(const Fileversion& version);

/// major + minor / 100, formed by one division so that it equals the decimal text of the same
/// value read as a double (1.14 == 114 / 100.0). A minor of 100 or more carries: 1.123 -> 2.23.
[[nodiscard]] double Versionnumber(const Fileversion& version) noexcept;

/// Stores the version text in `text` and returns true; on failure returns false and leaves
/// `text` as it was.
bool GetVersionText(std::string& text, const Versionsource& source = Buildversion);

/// Stores the version number in `number` and returns true; on failure returns false and leaves
/// `number` as it was.
bool GetVersionNumber(double& number, const Versionsource& source = Buildversion);

} // namespace skyledger
