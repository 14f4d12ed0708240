// Qt's own translations, for the standard dialogs and buttons.
#pragma once

#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>

namespace skyledger {

/// Qt's translation ("qtbase") for the language of `locale`, read from `folder` (where Qt's
/// translations are installed unless given); nullptr when there is none. Nothing is installed:
/// the program hands it to QCoreApplication::installTranslator and keeps it while it runs.
/// The captions the program sets itself stay as they are, whatever the translation.
[[nodiscard]] std::unique_ptr<QTranslator> Loadqttranslation(
    const QLocale& locale, const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

} // namespace skyledger
