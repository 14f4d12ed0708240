// The user's language class, which selects the German or English texts of the Info dialog and
// the update check.
#pragma once

#include <string_view>

namespace skyledger {

enum class Languageclass { German = 0, English = 1, Other = 2 };

/// The class of a locale name such as "de_CH", "en_GB.UTF-8", "fr" or "C": only its primary
/// language counts.
[[nodiscard]] Languageclass Languageclassof(std::string_view localename) noexcept;

/// The class of the user's language as the desktop reports it (LANGUAGE, LC_ALL, LC_MESSAGES,
/// LANG).
[[nodiscard]] Languageclass UserLanguage();

} // namespace skyledger
