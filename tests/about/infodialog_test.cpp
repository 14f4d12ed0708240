/*
 * Tests the information dialog Tinfodialog against the fixture's environment. The tests cover the
 * labels, buttons and hints it shows in German, English and other languages, its designed geometry
 * and tab order, whether every caption fits, how it shows the program file's date and version, the
 * archive name it derives, and the URLs the homepage and mail buttons hand to the fixture's
 * desktop. The helpers find widgets by object name and give a "<no …>" marker for a missing one,
 * so a missing widget shows as a mismatched text rather than a crash. The last test goes through
 * Infomnuclick with Modalanswerer closing each modal dialog it shows.
 */
#include "dialogfixture.h"
#include "tests/support/modalanswerer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

namespace skyledger {
namespace {

using test::Dialogfixture;
using test::Modalanswerer;

QString Text(const Tinfodialog& dialog, const char* name)
{
    // A label is looked for before a button of the same name; the marker text makes a missing
    // widget fail the comparison visibly.
    if (const auto* label = dialog.findChild<QLabel*>(QLatin1String(name)))
        return label->text();
    if (const auto* button = dialog.findChild<QPushButton*>(QLatin1String(name)))
        return button->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QString Hint(const Tinfodialog& dialog, const char* name)
{
    // Any widget's tooltip serves as its hint.
    const auto* widget = dialog.findChild<QWidget*>(QLatin1String(name));
    return widget ? widget->toolTip() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

struct Shownlabels {
    QString caption, version, homepage, date, getnewversion, homepagebut, emailbut;
};

Shownlabels Labels(const Tinfodialog& dialog)
{
    // The order here must follow the fields of Shownlabels.
    return {dialog.windowTitle(),       Text(dialog, "Versionlabel"),  Text(dialog, "Homepagelabel"),
            Text(dialog, "Datumlabel"), Text(dialog, "Getnewversion"), Text(dialog, "Homepagebut"),
            Text(dialog, "Emailbut")};
}

void Expectlabels(const Shownlabels& shown, const Shownlabels& expected)
{
    // Each field is compared on its own so a failure names the label that differs.
    EXPECT_EQ(shown.caption, expected.caption);
    EXPECT_EQ(shown.version, expected.version);
    EXPECT_EQ(shown.homepage, expected.homepage);
    EXPECT_EQ(shown.date, expected.date);
    EXPECT_EQ(shown.getnewversion, expected.getnewversion);
    EXPECT_EQ(shown.homepagebut, expected.homepagebut);
    EXPECT_EQ(shown.emailbut, expected.emailbut);
}

/// Shows the dialog, lets it settle and hides it again.
void Showonce(Tinfodialog& dialog)
{
    dialog.show();
    // Handles the events the showing posts before the labels are read.
    QApplication::processEvents();
    dialog.hide();
}

TEST_F(Dialogfixture, GermanLabelsAreTheSameOnEveryShowing)
{
    Tinfodialog dialog(nullptr, Environment());
    const Shownlabels expected{QStringLiteral("Info über Skyledgerconverter V 1.0"),
                               QStringLiteral("Version : 1.0.0 Build: 0"),
                               QStringLiteral("Homepage: http://www.maker.example"),
                               QStringLiteral("vom 05.03.2009 14:07:22"), // two-second file time
                               QStringLiteral("&Neue Version"),
                               QStringLiteral("&Homepage"),
                               QStringLiteral("&Mail schreiben")};
    // Showing twice checks that each showing sets the labels anew instead of adding to them.
    Showonce(dialog);
    Expectlabels(Labels(dialog), expected);
    Showonce(dialog);
    Expectlabels(Labels(dialog), expected);
}

TEST_F(Dialogfixture, EnglishAndOtherLanguagesGetEnglishTextsButGermanHints)
{
    for (const Languageclass language : {Languageclass::English, Languageclass::Other}) {
        // The Version callback reads version_ when it is called, so setting it before the dialog
        // is built changes the version it shows.
        version_ = Fileversion{2, 3, 1, 57};
        Tinfodialog dialog(nullptr, Environment(language, QLocale(QLocale::English, QLocale::UnitedStates)));
        const Shownlabels expected{QStringLiteral("Info about Skyledgerconverter V 1.0"),
                                   QStringLiteral("Version : 2.3.1 Build: 57"),
                                   QStringLiteral("Homepage: http://www.maker.example"),
                                   QStringLiteral("from : 3/5/2009 2:07:22 PM"),
                                   QStringLiteral("&Get new version"),
                                   QStringLiteral("Visit &homepage"),
                                   QStringLiteral("Send &email")};
        Showonce(dialog);
        Expectlabels(Labels(dialog), expected);
        Showonce(dialog);
        Expectlabels(Labels(dialog), expected);
        // The hints stay German even where the texts are English.
        EXPECT_EQ(Hint(dialog, "Versionlabel"),
                  QStringLiteral("Geben Sie diese Informationen bei Kontaktaufnahme an"));
        EXPECT_EQ(Hint(dialog, "Emailbut"), QStringLiteral("Schreibt E-Mail an den Autor"));
        EXPECT_EQ(Text(dialog, "Okbut"), QStringLiteral("&OK"));
        // Nonewer is read from Texts() without its message being shown.
        EXPECT_EQ(dialog.Texts().Nonewer, QStringLiteral("You have the actual version installed!"));
    }
}

TEST_F(Dialogfixture, ComponentsSitWhereDesigned)
{
    Tinfodialog dialog(nullptr, Environment());
    // Pixel sizes and positions as designed, checked before any showing.
    EXPECT_EQ(dialog.size(), QSize(397, 158));
    const auto geometry = [&](const char* name) {
        return dialog.findChild<QWidget*>(QLatin1String(name))->geometry();
    };
    EXPECT_EQ(geometry("Okbut"), QRect(5, 101, 61, 26));
    EXPECT_EQ(geometry("Getnewversion"), QRect(78, 101, 98, 25));
    EXPECT_EQ(geometry("Homepagebut"), QRect(185, 101, 90, 25));
    EXPECT_EQ(geometry("Emailbut"), QRect(288, 101, 97, 25));
    EXPECT_EQ(geometry("Versionlabel").topLeft(), QPoint(31, 11));
    EXPECT_EQ(geometry("Datumlabel").topLeft(), QPoint(31, 30));
    EXPECT_EQ(geometry("Copyrightlabel").topLeft(), QPoint(31, 50));
    EXPECT_EQ(geometry("Homepagelabel").topLeft(), QPoint(31, 73));
    EXPECT_EQ(geometry("Statusbar"), QRect(0, 139, 397, 19));
    EXPECT_EQ(Hint(dialog, "Datumlabel"), QStringLiteral("Speicherdatum dieser Version"));

    // Tab order: OK, Get new version, Homepage, Mail.
    QWidget* okbut = dialog.findChild<QWidget*>(QStringLiteral("Okbut"));
    QStringList order;
    // Walks once round the focus chain from the widget after Okbut back to it; only widgets that
    // take Tab focus count, so the labels drop out.
    for (QWidget* widget = okbut->nextInFocusChain(); widget != okbut; widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("Getnewversion"), QStringLiteral("Homepagebut"),
                                  QStringLiteral("Emailbut")}));
}

struct Fitcase {
    const char* name;
    Languageclass language;
    QString webhost;
};

TEST_F(Dialogfixture, ButtonsAndLabelsShowTheirWholeTextsInBothLanguages)
{
    // The long host makes the homepage label wider than the designed dialog, which is why the
    // width below is only a minimum.
    const Fitcase cases[] = {
        {"German", Languageclass::German, webhost_},
        {"English", Languageclass::English, webhost_},
        {"English, long homepage", Languageclass::English,
         QStringLiteral("www.a-homepage-whose-host-name-is-longer-than-the-dialog-is-wide.example")},
    };
    // Left to right, with their sizes as designed, the least they may have.
    const std::pair<const char*, QSize> buttons[] = {
        {"Okbut", {61, 26}}, {"Getnewversion", {98, 25}}, {"Homepagebut", {90, 25}}, {"Emailbut", {97, 25}}};
    for (const Fitcase& c : cases) {
        // Environment copies webhost_, so it must be set before the dialog is built.
        webhost_ = c.webhost;
        Tinfodialog dialog(nullptr, Environment(c.language, QLocale(QLocale::English, QLocale::UnitedStates)));
        Showonce(dialog);
        EXPECT_GE(dialog.width(), 397) << c.name;
        EXPECT_EQ(dialog.height(), 158) << c.name;
        EXPECT_EQ(dialog.findChild<QStatusBar*>()->width(), dialog.width()) << c.name;

        int previousright = 0;
        for (const auto& [name, designed] : buttons) {
            const auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
            // The room the style leaves inside the frame holds the picture, its gap and the caption.
            QStyleOptionButton option;
            option.initFrom(button);
            // With no features the content rectangle is measured as for a plain push button.
            option.features = QStyleOptionButton::None;
            const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
            const int caption = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
            // Example: a 16-pixel picture and an 80-pixel caption need a room of at least 100
            // pixels.
            EXPECT_GE(room, button->iconSize().width() + 4 + caption) << c.name << ": " << name;
            EXPECT_GE(button->width(), designed.width()) << c.name << ": " << name;
            EXPECT_EQ(button->height(), designed.height()) << c.name << ": " << name;
            // Buttons must run left to right without touching: each one starts past the right edge
            // of the one before.
            EXPECT_GT(button->x(), previousright) << c.name << ": " << name << " overlaps the one before";
            previousright = button->geometry().right();
        }
        // The last button ends inside the dialog.
        EXPECT_LT(previousright, dialog.width()) << c.name;

        for (const char* name : {"Versionlabel", "Datumlabel", "Copyrightlabel", "Homepagelabel"}) {
            const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
            // A label narrower than its size hint would cut off part of its text.
            EXPECT_GE(label->width(), label->sizeHint().width()) << c.name << ": " << name;
            EXPECT_LT(label->geometry().right(), dialog.width()) << c.name << ": " << name;
        }
    }
}

TEST_F(Dialogfixture, ProgramFileFromMidnightShowsTheDateAlone)
{
    // Replaces the fixture's program file; a time of 00:00:01 is expected to show as the date
    // alone.
    Makeprogram(QStringLiteral("Midnight"), QDateTime(QDate(2024, 12, 31), QTime(0, 0, 1)));
    Tinfodialog dialog(nullptr, Environment());
    Showonce(dialog);
    EXPECT_EQ(Text(dialog, "Datumlabel"), QStringLiteral("vom 31.12.2024"));
}

TEST_F(Dialogfixture, UnreadableVersionShowsAnEmptyVersionOrTheEarlierOne)
{
    // With no version readable the label keeps only its prefix.
    version_.reset();
    Tinfodialog dialog(nullptr, Environment());
    Showonce(dialog);
    EXPECT_EQ(Text(dialog, "Versionlabel"), QStringLiteral("Version : "));
    // The same dialog is shown again, so the next two checks show that a later failed read keeps
    // the version read before.
    version_ = Fileversion{1, 14, 0, 0};
    Showonce(dialog);
    EXPECT_EQ(Text(dialog, "Versionlabel"), QStringLiteral("Version : 1.14.0 Build: 0"));
    version_.reset();
    Showonce(dialog);
    EXPECT_EQ(Text(dialog, "Versionlabel"), QStringLiteral("Version : 1.14.0 Build: 0"));
}

TEST_F(Dialogfixture, ArchiveNameFollowsTheProgramFile)
{
    // The extension is dropped and the name lowered before ".zip": "Converter.EXE" gives
    // "converter.zip".
    Makeprogram(QStringLiteral("Converter.EXE"), QDateTime::currentDateTime());
    EXPECT_EQ(Tinfodialog(nullptr, Environment()).Zipname, QStringLiteral("converter.zip"));
    Makeprogram(QStringLiteral("Skyledger2SQL"), QDateTime::currentDateTime());
    EXPECT_EQ(Tinfodialog(nullptr, Environment()).Zipname, QStringLiteral("skyledger2sql.zip"));
}

TEST_F(Dialogfixture, HomepageAndMailGoToTheDesktop)
{
    desktop_->succeeds = false; // a missing browser is not reported
    Tinfodialog dialog(nullptr, Environment());
    dialog.findChild<QPushButton*>(QStringLiteral("Homepagebut"))->click();
    dialog.findChild<QPushButton*>(QStringLiteral("Emailbut"))->click();
    // One URL per click, in the order of the clicks.
    ASSERT_EQ(desktop_->opened.size(), 2U);
    EXPECT_EQ(desktop_->opened[0], QUrl(QStringLiteral("http://www.maker.example")));
    EXPECT_EQ(desktop_->opened[1].scheme(), QStringLiteral("mailto"));
    // Only the form of the mail target is checked: a path that starts with a quote and ends with
    // an angle bracket.
    EXPECT_TRUE(desktop_->opened[1].path().startsWith(QStringLiteral("\"")));
    EXPECT_TRUE(desktop_->opened[1].path().endsWith(QStringLiteral(">")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Infocommand, EachUseShowsAFreshModalDialog)
{
    QWidget mainwindow;
    mainwindow.show();
    std::vector<QString> zipnames;
    std::vector<QString> versions;
    // Runs once for each modal dialog shown; an ASSERT here returns from the lambda only, and the
    // OK click ends the modal loop so Infomnuclick returns.
    const auto look = [&](QWidget* widget) {
        auto* dialog = qobject_cast<Tinfodialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->parentWidget(), &mainwindow);
        zipnames.push_back(dialog->Zipname);
        versions.push_back(dialog->findChild<QLabel*>(QStringLiteral("Versionlabel"))->text());
        dialog->findChild<QPushButton*>(QStringLiteral("Okbut"))->click();
    };
    Modalanswerer answerer;
    // Two answers are queued, one for each Infomnuclick below.
    answerer.Then(look).Then(look);
    Infomnuclick(&mainwindow);
    Infomnuclick(&mainwindow);
    EXPECT_TRUE(answerer.Allanswered());
    EXPECT_EQ(zipnames, (std::vector<QString>{QStringLiteral("skyledger2sql.zip"),
                                              QStringLiteral("skyledger2sql.zip")}));
    ASSERT_EQ(versions.size(), 2U);
    // Only the form of the version is checked, since this test sets no version of its own.
    EXPECT_TRUE(versions[0].startsWith(QStringLiteral("Version : ")) &&
                versions[0].contains(QStringLiteral(" Build: ")));
    EXPECT_TRUE(mainwindow.findChildren<Tinfodialog*>().isEmpty()); // destroyed after closing
}

} // namespace
} // namespace skyledger
