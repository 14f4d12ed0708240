// The language-dependent texts of the Info dialog and the update check.
#pragma once

#include "language.h"

#include <QString>

namespace skyledger {

/// One language's texts. In the messages "\r" ends a line; "%f" stands for a version number with
/// two decimals and "%d" for a whole number, filled in from left to right.
struct Infotexts {
    QString Captionprefix;
    QString Dateprefix;
    QString Getnewversioncaption;
    QString Homepagecaption;
    QString Emailcaption;
    QString Question;
    QString Nonewer;
    QString Connectionfailure;
    QString Archivenotopened;
    QString Closinginstructions;
    QString Savefilter;
    QString Progress;
    /// Follows the connection-failure message when the server sent nothing for too long.
    QString Timedout;
    /// The button that ends a transfer under way.
    QString Cancelcaption;

    [[nodiscard]] static Infotexts German();
    [[nodiscard]] static Infotexts English();
    /// German for German users, English for everyone else.
    [[nodiscard]] static Infotexts For(Languageclass language);
};

} // namespace skyledger
