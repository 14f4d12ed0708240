/*
 * Builds the program's version from the build's project version numbers and turns it into display
 * text or a major.minor number. The Get functions ask a Versionsource, by default Buildversion,
 * and write their out-parameter only when it yields a version.
 */
#include "version.h"

#include "aboutconfig.h"

#include <limits>

namespace skyledger {
namespace {

constexpr bool Fitsinword(unsigned long long value)
{
    return value <= std::numeric_limits<std::uint16_t>::max();
}

// Checked at compile time, so the build stops with this message when any project version number
// could not be held by the uint16_t fields of Fileversion.
static_assert(Fitsinword(SKYLEDGER_VERSION_MAJOR) && Fitsinword(SKYLEDGER_VERSION_MINOR) &&
                  Fitsinword(SKYLEDGER_VERSION_RELEASE) && Fitsinword(SKYLEDGER_VERSION_BUILD),
              "each number of the project version must fit into 16 bits");

} // namespace

std::optional<Fileversion> Buildversion() noexcept
{
    return Fileversion{SKYLEDGER_VERSION_MAJOR, SKYLEDGER_VERSION_MINOR, SKYLEDGER_VERSION_RELEASE,
                       SKYLEDGER_VERSION_BUILD};
}

std::string Versiontext(const Fileversion& version)
{
    return std::to_string(version.Major) + '.' + std::to_string(version.Minor) + '.' +
           std::to_string(version.Release) + " Build: " + std::to_string(version.Build);
}

double Versionnumber(const Fileversion& version) noexcept
{
    // One correctly rounded division of an exact integer: the nearest double to the decimal value.
    const std::int32_t hundredths = 100 * std::int32_t{version.Major} + version.Minor;
    // With 32 bits the sum cannot overflow: at most 65535 * 100 + 65535 = 6618035. Example: 1.14
    // gives 114, then 114 / 100.0.
    return static_cast<double>(hundredths) / 100.0;
}

bool GetVersionText(std::string& text, const Versionsource& source)
{
    // An empty std::function counts as a failure, the same as a source that returns nullopt.
    const std::optional<Fileversion> version = source ? source() : std::nullopt;
    if (!version)
        return false;
    text = Versiontext(*version);
    return true;
}

bool GetVersionNumber(double& number, const Versionsource& source)
{
    const std::optional<Fileversion> version = source ? source() : std::nullopt;
    if (!version)
        return false;
    number = Versionnumber(*version);
    return true;
}

} // namespace skyledger
