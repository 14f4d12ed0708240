/*
 * Loads Qt's qtbase translation for a locale from a folder, and returns nullptr when
 * QTranslator::load finds no matching file.
 */
#include "qttranslation.h"

namespace skyledger {

std::unique_ptr<QTranslator> Loadqttranslation(const QLocale& locale, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        return nullptr;
    }
    return translator;
}

} // namespace skyledger
