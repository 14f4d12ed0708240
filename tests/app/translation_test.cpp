// Qt's own translations: the standard dialogs and buttons follow the user's language, the captions
// the program sets itself stay as they are.
#include "about/infodialog.h"
#include "app/qttranslation.h"
#include "app/skyledgerkonvert.h"
#include "tests/about/updateserver.h"
#include "tests/support/modalanswerer.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace skyledger {
namespace {

using test::Modalanswerer;

// The folder Qt was built to look in for its .qm translation files. The skip message names this
// folder when the German file is not there.
const QString Translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);

// The German qtbase file stands for the whole set. Without it, the tests that need real
// translations are skipped rather than failed.
bool Haveqttranslations()
{
    return QFileInfo::exists(Translations + "/qtbase_de.qm");
}

// Meant as the first statement of a test. GTEST_SKIP returns from the test body, so nothing after
// it runs.
#define SKIP_WITHOUT_QT_TRANSLATIONS()                                                                   \
    if (!Haveqttranslations())                                                                           \
    GTEST_SKIP() << "Qt's translations are not installed in " << Translations.toStdString()              \
                 << " (Debian package qt6-translations-l10n)"

/// Qt's translation for `localename`, installed for the object's life.
class Installedtranslation {
public:
    // Loadqttranslation may give null when it finds no translation, and only a non-null translator
    // is installed. The destructor removes exactly what was installed, so each loop case ends with
    // no translator of its own left in the application.
    explicit Installedtranslation(const char* localename)
        : translator_(Loadqttranslation(QLocale(QString::fromLatin1(localename))))
    {
        if (translator_ != nullptr) {
            QCoreApplication::installTranslator(translator_.get());
        }
    }
    // Not copyable: the translator is owned once and removed once, in the destructor.
    Installedtranslation(const Installedtranslation&) = delete;
    Installedtranslation& operator=(const Installedtranslation&) = delete;
    ~Installedtranslation()
    {
        if (translator_ != nullptr) {
            QCoreApplication::removeTranslator(translator_.get());
        }
    }
    // False when Loadqttranslation found nothing; the tests assert on it so a locale without a
    // loaded translation fails by name.
    [[nodiscard]] bool Loaded() const { return translator_ != nullptr; }

private:
    std::unique_ptr<QTranslator> translator_;
};

// Collects the texts of the buttons of the first QDialogButtonBox among the widget's descendants,
// in the box's own order. The list is empty when the widget holds no button box.
QStringList Buttontexts(const QWidget& widget)
{
    QStringList texts;
    if (const auto* box = widget.findChild<QDialogButtonBox*>()) {
        for (const QAbstractButton* button : box->buttons()) {
            texts << button->text();
        }
    }
    return texts;
}

struct Standardbuttoncase {
    const char* locale;
    const char* cancel; // QDialogButtonBox's Cancel
};

TEST(Qttranslation, StandardButtonsFollowTheLanguage)
{
    SKIP_WITHOUT_QT_TRANSLATIONS();
    // de_AT must give the same Cancel as de_DE, and en_GB the untranslated text.
    const Standardbuttoncase cases[] = {
        {"de_DE", "Abbrechen"}, {"de_AT", "Abbrechen"}, {"en_GB", "Cancel"}, {"fr_FR", "Annuler"}};
    for (const Standardbuttoncase& c : cases) {
        const Installedtranslation translation(c.locale);
        ASSERT_TRUE(translation.Loaded()) << c.locale;
        // The box is made inside the loop, after that case's translation is installed, so its
        // standard button texts come out in that case's language.
        const QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.locale;
    }
}

TEST(Qttranslation, NoneWhereQtHasNoTranslation)
{
    // The C locale has no Qt translation, and a German locale finds none in an empty folder given
    // as the second argument. Both give null rather than an empty translator.
    EXPECT_EQ(Loadqttranslation(QLocale::c()), nullptr);
    const QTemporaryDir empty;
    EXPECT_EQ(Loadqttranslation(QLocale(QLocale::German, QLocale::Germany), empty.path()), nullptr);
}

struct Fixedcaptioncase {
    const char* locale;        // of Qt's translation
    const char* opencancel;    // the open dialog's Cancel, which follows it
};

TEST(Qttranslation, TheWindowsOwnCaptionsStayWhileItsStandardDialogsFollow)
{
    SKIP_WITHOUT_QT_TRANSLATIONS();
    const Fixedcaptioncase cases[] = {{"de_DE", "Abbrechen"}, {"en_GB", "Cancel"}};
    for (const Fixedcaptioncase& c : cases) {
        const Installedtranslation translation(c.locale);
        const QTemporaryDir folder;
        Foldersettings folders;
        // The window's settings and documents folders both point into a fresh folder, with a
        // trailing slash, encoded as local 8-bit bytes.
        folders.Settingsfolder = QFile::encodeName(folder.path() + "/").toStdString();
        folders.Documentsfolder = folders.Settingsfolder;
        Tskyledgerkonvert window(folders);
        window.show();

        QStringList prompt;
        QString title;
        QStringList open;
        Modalanswerer answerer;
        // Answers the next two modal dialogs in order. The download prompt comes first; its
        // buttons are recorded before it is closed. The open file dialog comes second; its title
        // and buttons are recorded.
        answerer
            .Then([&](QWidget* dialog) {
                prompt = Buttontexts(*dialog);
                Modalanswerer::Close(dialog);
            })
            .Then([&](QWidget* dialog) {
                title = dialog->windowTitle();
                open = Buttontexts(*dialog);
                Modalanswerer::Close(dialog);
            });
        // Closing the prompt cancels the download, so the next entry can open its own dialog.
        window.Menuentry("Download2")->trigger();
        window.Menuentry("Open2")->trigger();

        // The prompt keeps "OK" and "Abbrechen" in every case, en_GB included, and the open dialog
        // keeps the program's own title. Only the open dialog's Cancel follows Qt's translation.
        // `open` is searched rather than compared, since the file dialog holds more buttons than
        // Cancel.
        EXPECT_EQ(prompt, (QStringList{"OK", "Abbrechen"})) << c.locale;
        EXPECT_EQ(title, "Load Skyleger.txt") << c.locale;
        EXPECT_TRUE(open.contains(QString::fromUtf8(c.opencancel)))
            << c.locale << ": " << open.join(',').toStdString();
        // No dialog came beyond the two that were answered.
        EXPECT_TRUE(answerer.Unexpected().empty()) << c.locale;
    }
}

struct Updateboxcase {
    const char* locale;     // of Qt's translation
    Languageclass language; // of the Info dialog's texts
};

TEST(Qttranslation, TheUpdateChecksBoxesKeepTheirGermanTitlesAndButtons)
{
    SKIP_WITHOUT_QT_TRANSLATIONS();
    // Every pairing of Qt's translation with the Info dialog's own language. The two boxes' titles
    // and buttons must come out German in all four.
    const Updateboxcase cases[] = {{"de_DE", Languageclass::German},
                                   {"de_DE", Languageclass::English},
                                   {"en_GB", Languageclass::German},
                                   {"en_GB", Languageclass::English}};
    // One server serves every case; its version file is replaced before each click.
    test::Updateserver server;
    for (const Updateboxcase& c : cases) {
        const Installedtranslation translation(c.locale);
        Infoenvironment environment = Infoenvironment::System();
        environment.Language = c.language;
        environment.Webhost = QString::fromStdString(server.Host());
        environment.Version = [] { return std::optional<Fileversion>(Fileversion{1, 0, 0, 0}); };
        Tinfodialog dialog(nullptr, environment);
        dialog.Zipname = QStringLiteral("skyledger2sql.zip");

        Modalanswerer answerer;
        // "&Nein" turns down the offer of the first click, and "OK" dismisses the message of the
        // second.
        answerer.Then(Modalanswerer::Click("&Nein")).Then(Modalanswerer::Click("OK"));
        server.Put("skyledger2sql.ver", {"1,01"});
        dialog.Getnewversionclick();  // the question
        server.Put("skyledger2sql.ver", {"1,00"});
        dialog.Getnewversionclick();  // the no-newer message

        // Seen holds the title and button texts of each box that was answered, in order.
        ASSERT_EQ(answerer.Seen().size(), 2U) << c.locale;
        EXPECT_EQ(answerer.Seen()[0].title, "Bestätigen") << c.locale;
        EXPECT_EQ(answerer.Seen()[0].buttons, (QStringList{"&Ja", "&Nein"})) << c.locale;
        EXPECT_EQ(answerer.Seen()[1].title, "Informationen") << c.locale;
        EXPECT_EQ(answerer.Seen()[1].buttons, QStringList{"OK"}) << c.locale;
        EXPECT_TRUE(answerer.Unexpected().empty()) << c.locale;
    }
}

} // namespace
} // namespace skyledger
