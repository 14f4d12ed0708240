#include "language.h"

#include <QLocale>
#include <QString>

namespace skyledger {

Languageclass Languageclassof(std::string_view localename) noexcept
{
    const std::string_view primary = localename.substr(0, localename.find_first_of("_-.@"));
    if (primary == "de")
        return Languageclass::German;
    if (primary == "en")
        return Languageclass::English;
    return Languageclass::Other;
}

Languageclass UserLanguage()
{
    // The system locale's name is "language_Territory" (or "C"), already resolved from the
    // environment in the order the desktop uses.
    return Languageclassof(QLocale::system().name().toStdString());
}

} // namespace skyledger
