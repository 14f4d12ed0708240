// A dialog environment for tests: a program file in a fresh folder with a known date, a fixed
// version, a chosen language and locale, and a desktop that records what it is handed.
#pragma once

#include "infodialog.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace skyledger::test {

struct Desktop {
    std::vector<QUrl> opened;
    bool succeeds = true;
};

class Dialogfixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        Makeprogram(QStringLiteral("Skyledger2SQL"), QDateTime(QDate(2009, 3, 5), QTime(14, 7, 23)));
    }

    /// Puts the running "program file" into the test's folder with this modification time.
    void Makeprogram(const QString& name, const QDateTime& modified)
    {
        programfile_ = folder_.filePath(name);
        QFile file(programfile_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    /// An environment with German texts and settings unless changed.
    Infoenvironment Environment(Languageclass language = Languageclass::German,
                                QLocale locale = QLocale(QLocale::German, QLocale::Germany))
    {
        return {
            .Language = language,
            .Locale = locale,
            .Applicationtitle = QStringLiteral("Skyledgerconverter V 1.0"),
            .Version = [this] { return version_; },
            .Programfile = programfile_,
            .Webhost = webhost_,
            .Openurl =
                [desktop = desktop_](const QUrl& url) {
                    desktop->opened.push_back(url);
                    return desktop->succeeds;
                },
        };
    }

    QTemporaryDir folder_;
    QString programfile_;
    QString webhost_ = QStringLiteral("www.maker.example");
    std::optional<Fileversion> version_ = Fileversion{1, 0, 0, 0};
    std::shared_ptr<Desktop> desktop_ = std::make_shared<Desktop>();
};

} // namespace skyledger::test
