/*
 * Drives the update check of Tinfodialog and Aboutcommands against a local Updateserver. A
 * Modalanswerer answers each box and dialog the check opens, and the tests then compare the texts
 * shown, the requests sent, the files left in the fixture's folder and what was handed to the
 * desktop for opening. Each check runs to its end inside Run or the command call, so a test must
 * plan every answer with Then beforehand. Tests that run several checks call Freshanswerer first,
 * which keeps each check's Seen list apart. The German constants are the texts the default
 * environment is expected to show.
 */
#include "dialogfixture.h"
#include "tests/support/modalanswerer.h"
#include "updateserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "tests/support/casename.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace skyledger {
namespace {

using test::Dialogfixture;
using test::Modalanswerer;
using test::Seendialog;
using test::Servedfile;
using test::Updateserver;

// Captions include the ampersand that marks a Qt shortcut, because button text is compared exactly
// as QAbstractButton::text returns it.
const QString Ja = QStringLiteral("&Ja");
const QString Nein = QStringLiteral("&Nein");
const QString Ok = QStringLiteral("OK");

const QString Nonewer = QStringLiteral("Derzeit befindet sich keine aktuellere Version auf dem Server");
const QString Connectionfailure = QStringLiteral("Problem beim Verbinden mit dem Server");
// The closing instructions expected when version 1,00 is installed and the server offers 1,01.
const QString Closing101 = QStringLiteral(
    "Installierte Version 1,00\nVersion auf dem Server 1,01\nBitte beenden Sie nun zuerst dieses "
    "Programm.\nDanach entpacken Sie nun die Dateien im Zip Archiv in ihr Programmverzeichnis");

// The explicit length 22 keeps every byte of the literal, including the embedded NUL and the
// terminating one. The pointer-only constructor would stop at the first NUL, so the archive body
// tests bytes past a NUL.
const std::string Archive = std::string("PK\x03\x04 archive bytes\0\r\n", 22);

class Updatecheck : public Dialogfixture {
protected:
    void SetUp() override
    {
        Dialogfixture::SetUp();
        // The check talks to the local server through this host. Tests may overwrite webhost_
        // before building a dialog to point the check elsewhere.
        webhost_ = QString::fromStdString(server_.Host());
        // Built after the base setup. Its timer starts polling for modal widgets at once.
        answerer_.emplace();
    }

    void TearDown() override
    {
        // A box or dialog the test did not plan for is a fault of the check, not a detail.
        EXPECT_TRUE(answerer_->Unexpected().empty());
    }

    /// Forgets the dialogs seen so far, for a test that runs several checks.
    Modalanswerer& Freshanswerer() { return answerer_.emplace(); }

    /// Runs the check on a dialog that is never shown, as the main window's command does.
    void Run(Tinfodialog& dialog)
    {
        // The archive name must be set before the click, because the check fetches its files by
        // this name.
        dialog.Zipname = QStringLiteral("skyledger2sql.zip");
        dialog.Getnewversionclick();
    }

    std::vector<QString> Messages() const
    {
        std::vector<QString> texts;
        for (const Seendialog& seen : answerer_->Seen())
            texts.push_back(seen.kind == QStringLiteral("message")
                                ? seen.text
                                : QStringLiteral("<") + seen.kind + QLatin1Char('>'));
        return texts;
    }

    // Lists only regular files, sorted by name. A directory such as blocked.zip never appears, and
    // "Skyledger2SQL" is the folder's baseline content.
    QStringList Files() const { return QDir(folder_.path()).entryList(QDir::Files, QDir::Name); }

    QByteArray Contents(const QString& name) const
    {
        QFile file(folder_.filePath(name));
        // The "<missing>" text makes an absent file compare unequal with readable output instead
        // of matching an empty body.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::vector<std::string> Requestlines() const
    {
        std::vector<std::string> lines;
        // Each request becomes a line such as "HEAD /download/skyledger2sql.ver".
        for (const Updateserver::Request& request : server_.Requests())
            lines.push_back(request.method + " " + request.path);
        return lines;
    }

    Updateserver server_;
    std::optional<Modalanswerer> answerer_;
};

TEST_F(Updatecheck, NewerVersionIsDownloadedSavedAndOpened)
{
    server_.Put("skyledger2sql.ver", {"1,01\r\n"});
    server_.Put("skyledger2sql.zip", {Archive});
    // Order matters: first the question, then the save dialog, then the closing instructions.
    answerer_->Then(Modalanswerer::Click(Ja))
        .Then(Modalanswerer::Save(QStringLiteral("update.rar")))
        .Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);

    ASSERT_EQ(answerer_->Seen().size(), 3U);
    const Seendialog& question = answerer_->Seen()[0];
    EXPECT_EQ(question.title, QStringLiteral("Bestätigen"));
    EXPECT_EQ(question.text, QStringLiteral("Version 1,00, auf dem Server ist 1,01.\nAktualisieren?"));
    EXPECT_TRUE(question.buttons.contains(Ja) && question.buttons.contains(Nein) &&
                question.buttons.size() == 2);
    EXPECT_EQ(answerer_->Seen()[1].kind, QStringLiteral("file"));
    const Seendialog& closing = answerer_->Seen()[2];
    EXPECT_EQ(closing.title, QStringLiteral("Informationen"));
    EXPECT_EQ(closing.text, Closing101);
    EXPECT_EQ(closing.buttons, QStringList{Ok});

    // The name typed as "update.rar" is written as update.zip.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Skyledger2SQL"), QStringLiteral("update.zip")}));
    EXPECT_EQ(Contents(QStringLiteral("update.zip")), QByteArray::fromStdString(Archive));
    ASSERT_EQ(desktop_->opened.size(), 1U);
    EXPECT_EQ(desktop_->opened[0], QUrl::fromLocalFile(folder_.filePath(QStringLiteral("update.zip"))));

    // Each file is asked for with HEAD before it is fetched with GET.
    EXPECT_EQ(Requestlines(), (std::vector<std::string>{
                                  "HEAD /download/skyledger2sql.ver", "GET /download/skyledger2sql.ver",
                                  "HEAD /download/skyledger2sql.zip", "GET /download/skyledger2sql.zip"}));
    for (const Updateserver::Request& request : server_.Requests())
        EXPECT_EQ(request.contenttype, "text/html") << request.method << " " << request.path;
    EXPECT_EQ(server_.Requests().back().cookie, "visit=skyledger2sql.zip"); // the run keeps its cookies
    // Both placeholders take the same value, so 22 bytes of a 22-byte archive read
    // "Heruntergeladen 22 von 22 Bytes".
    EXPECT_EQ(dialog.findChild<QStatusBar*>()->currentMessage(),
              QStringLiteral("Heruntergeladen %1 von %1 Bytes").arg(Archive.size()));
}

TEST_F(Updatecheck, EnglishTextsUseTheUsersDecimalSeparator)
{
    server_.Put("skyledger2sql.ver", {"1,01\r\n"});
    answerer_->Then(Modalanswerer::Click(Nein));
    Tinfodialog dialog(
        nullptr, Environment(Languageclass::English, QLocale(QLocale::English, QLocale::UnitedKingdom)));
    Run(dialog);
    // The British locale turns 1,00 into 1.00, yet the title asserted below stays in German.
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                              "Version 1.00, on the Server you find 1.01.\ndo you want to upgrade?")});
    EXPECT_EQ(answerer_->Seen()[0].title, QStringLiteral("Bestätigen"));
}

struct Versionfilecase {
    const char* body;
    Fileversion installed;
    bool asks;
};

void PrintTo(const Versionfilecase& c, std::ostream* out)
{
    *out << ::testing::PrintToString(std::string(c.body)) << " with " << c.installed.Major << '.'
         << c.installed.Minor << " installed";
}

// Combines the fixture with parameters so each version case runs a full check.
class Versioncomparison : public Updatecheck, public ::testing::WithParamInterface<Versionfilecase> {};

TEST_P(Versioncomparison, AsksOnlyWhenTheNumbersDiffer)
{
    const Versionfilecase& c = GetParam();
    version_ = c.installed;
    server_.Put("skyledger2sql.ver", {c.body});
    // When a question is expected it is answered with Nein. Otherwise the OK button closes the
    // up-to-date box.
    answerer_->Then(Modalanswerer::Click(c.asks ? Nein : Ok));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    ASSERT_EQ(answerer_->Seen().size(), 1U) << c.body;
    if (c.asks) {
        EXPECT_EQ(answerer_->Seen()[0].title, QStringLiteral("Bestätigen")) << c.body;
    } else {
        EXPECT_EQ(answerer_->Seen()[0].text, Nonewer) << c.body;
        EXPECT_EQ(answerer_->Seen()[0].title, QStringLiteral("Informationen"));
    }
    // Only HEAD and GET of the version file are sent.
    EXPECT_EQ(Requestlines().size(), 2U); // the archive is not fetched
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Versioncomparison,
    ::testing::Values(Versionfilecase{"1,00\r\n", {1, 0, 0, 0}, false},
                      Versionfilecase{"1.01\r\n", {1, 0, 0, 0}, false}, // read as 1
                      Versionfilecase{"\xEF\xBB\xBF"
                                      "1,01",
                                      {1, 0, 0, 0},
                                      false}, // unusable: 1.0
                      Versionfilecase{" 1,01", {1, 0, 0, 0}, false}, Versionfilecase{"", {1, 0, 0, 0}, false},
                      Versionfilecase{"1,14\n", {1, 14, 3, 9}, false},
                      Versionfilecase{"1,00", {1, 2, 0, 0}, true}, // older on the server: asked all the same
                      Versionfilecase{"garbage", {1, 2, 0, 0}, true}),
    [](const auto& info) { return test::Casename(info.param.body, info.index); });

TEST_F(Updatecheck, QuestionNamesAnUnusableServerVersionAsOne)
{
    version_ = Fileversion{1, 2, 0, 0};
    server_.Put("skyledger2sql.ver", {"v1,5"});
    answerer_->Then(Modalanswerer::Click(Nein));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    // The installed 1.2 is shown as "1,02" with two minor digits, and the unusable "v1,5" is shown
    // as 1,00.
    EXPECT_EQ(Messages(),
              std::vector<QString>{QStringLiteral("Version 1,02, auf dem Server ist 1,00.\nAktualisieren?")});
}

TEST_F(Updatecheck, UnfetchableVersionFileIsAConnectionFailure)
{
    // A 301 redirect fails the same way as 404 and 500.
    const std::vector<Servedfile> failures{{"1,01", 404}, {"1,01", 500}, {"1,01", 301}};
    for (const Servedfile& failure : failures) {
        server_.Put("skyledger2sql.ver", failure);
        Modalanswerer& answerer = Freshanswerer();
        answerer.Then(Modalanswerer::Click(Ok));
        Tinfodialog dialog(nullptr, Environment());
        Run(dialog);
        ASSERT_EQ(answerer.Seen().size(), 1U) << failure.status;
        EXPECT_EQ(answerer.Seen()[0].text, Connectionfailure) << failure.status;
    }
    // At least one request per loop was sent, and none of them asked for the archive.
    EXPECT_TRUE(Requestlines().size() >= 3U);
    for (const std::string& line : Requestlines())
        EXPECT_NE(line.find(".ver"), std::string::npos);
}

TEST_F(Updatecheck, VersionFileAnnouncingTwoGibibytesIsNotFetched)
{
    // The fourth field, 1 << 31 = 2147483648 bytes, is the size the test name calls two gibibytes.
    // The check must stop after the HEAD.
    server_.Put("skyledger2sql.ver", {"1,01", 200, false, std::size_t{1} << 31});
    answerer_->Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    EXPECT_EQ(Messages(), std::vector<QString>{Connectionfailure});
    EXPECT_EQ(Requestlines(), std::vector<std::string>{"HEAD /download/skyledger2sql.ver"});
}

TEST_F(Updatecheck, UnreachableServerIsAConnectionFailureNotUpToDate)
{
    webhost_ = QStringLiteral("127.0.0.1:1"); // nothing listens there
    answerer_->Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr,
                       Environment(Languageclass::English, QLocale(QLocale::English, QLocale::UnitedStates)));
    Run(dialog);
    // An unreachable port shows the plain connection message, without the timeout line the silent
    // server produces.
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Error when connecting the server!")});
}

struct Timeoutcase {
    Languageclass language;
    QString message;
};

TEST_F(Updatecheck, AServerThatSendsNothingTimesOut)
{
    // Accepts connections without sending, so only the idle timeout can end the request.
    test::Silentserver silent;
    webhost_ = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    const Timeoutcase cases[] = {
        {Languageclass::German, QStringLiteral("Problem beim Verbinden mit dem Server\n"
                                               "Zeitüberschreitung: der Server hat zu lange nichts gesendet.")},
        {Languageclass::English, QStringLiteral("Error when connecting the server!\n"
                                                "Timed out: the server sent nothing for too long.")},
    };
    for (const Timeoutcase& c : cases) {
        Modalanswerer& answerer = Freshanswerer();
        answerer.Then(Modalanswerer::Click(Ok));
        Infoenvironment environment = Environment(c.language);
        // 300 ms keeps each language's wait short. Each language gets its own dialog and answerer.
        environment.Idletimeout = std::chrono::milliseconds(300);
        Tinfodialog dialog(nullptr, environment);
        Run(dialog);
        EXPECT_EQ(Messages(), std::vector<QString>{c.message});
        EXPECT_EQ(answerer.Seen()[0].title, QStringLiteral("Informationen"));
    }
}

TEST_F(Updatecheck, CancelDuringTheArchiveEndsSilentlyWithoutAFile)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    // 64 KiB served with a 20 ms pause, so the transfer is still running when the clicker fires.
    Servedfile slow{std::string(64 * 1024, 'z'), 200, true};
    slow.pause = std::chrono::milliseconds(20);
    server_.Put("skyledger2sql.zip", slow);
    Tinfodialog dialog(nullptr, Environment());
    dialog.Zipname = QStringLiteral("skyledger2sql.zip");
    dialog.show();
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("Cancelbut"));
    auto* getnewversion = dialog.findChild<QPushButton*>(QStringLiteral("Getnewversion"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("Abbrechen"));

    // Cancel is clicked once the archive arrives; what the dialog offers then is kept.
    bool asked = false;
    std::optional<bool> buttonenabled;
    QTimer clicker;
    // Polls every 5 ms. Once the question is answered and the status bar shows progress, it
    // records the button's state and clicks Cancel. The unset optional makes it click only once.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        const bool arriving = dialog.findChild<QStatusBar*>()->currentMessage().startsWith("Heruntergeladen");
        if (asked && arriving && cancel->isVisible() && !buttonenabled) {
            buttonenabled = getnewversion->isEnabled();
            cancel->click();
        }
    });
    clicker.start(5);
    answerer_->Then([&](QWidget* question) {
        asked = true;
        Modalanswerer::Click(Ja)(question);
    });
    // The whole check, including the cancel, runs inside this click.
    getnewversion->click();

    // While the archive was arriving, the Getnewversion button was disabled.
    EXPECT_EQ(buttonenabled, false);
    EXPECT_EQ(answerer_->Seen().size(), 1U) << "only the question";
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Skyledger2SQL")});
    EXPECT_TRUE(desktop_->opened.empty());
    EXPECT_FALSE(cancel->isVisible());
    // After the cancel, the Cancel button is hidden again and the check can be started once more.
    EXPECT_TRUE(getnewversion->isEnabled());
}

TEST_F(Updatecheck, AnsweringNoEndsTheCheck)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    answerer_->Then(Modalanswerer::Click(Nein));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    EXPECT_EQ(answerer_->Seen().size(), 1U);
    EXPECT_EQ(Requestlines().size(), 2U);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Skyledger2SQL")});
    EXPECT_TRUE(desktop_->opened.empty());
}

TEST_F(Updatecheck, FailedOrEmptyArchiveLeavesNoFile)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    // An empty 200 body and a 404 both end in the connection failure box right after Ja. No save
    // dialog is shown, so the archive is fetched before the save dialog opens.
    for (const Servedfile& archive : {Servedfile{"", 200}, Servedfile{Archive, 404}}) {
        server_.Put("skyledger2sql.zip", archive);
        Modalanswerer& answerer = Freshanswerer();
        answerer.Then(Modalanswerer::Click(Ja)).Then(Modalanswerer::Click(Ok));
        Tinfodialog dialog(nullptr, Environment());
        Run(dialog);
        ASSERT_EQ(answerer.Seen().size(), 2U) << archive.status;
        EXPECT_EQ(answerer.Seen()[1].text, Connectionfailure) << archive.status;
    }
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Skyledger2SQL")});
    EXPECT_TRUE(desktop_->opened.empty());
}

TEST_F(Updatecheck, TypedNameGetsTheZipExtension)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    struct Namecase {
        QString typed, written;
    };
    // Only the last suffix is replaced and the result is lower case: "a.tar.gz" becomes a.tar.zip,
    // and "again.ZIP" becomes again.zip.
    for (const Namecase& name : {Namecase{QStringLiteral("a.tar.gz"), QStringLiteral("a.tar.zip")},
                                 Namecase{QStringLiteral("plain"), QStringLiteral("plain.zip")},
                                 Namecase{QStringLiteral("again.ZIP"), QStringLiteral("again.zip")}}) {
        Modalanswerer& answerer = Freshanswerer();
        answerer.Then(Modalanswerer::Click(Ja))
            .Then(Modalanswerer::Save(name.typed))
            .Then(Modalanswerer::Click(Ok));
        Tinfodialog dialog(nullptr, Environment());
        Run(dialog);
        EXPECT_EQ(Contents(name.written), QByteArray::fromStdString(Archive)) << name.typed.toStdString();
        // All three planned answers were used, so no dialog was skipped.
        EXPECT_TRUE(answerer.Allanswered());
    }
}

TEST_F(Updatecheck, ExistingFileIsReplaced)
{
    QFile old(folder_.filePath(QStringLiteral("update.zip")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A 4096-byte file, larger than the archive, shows that the old content is not left behind.
    old.write(QByteArray(4096, 'x'));
    old.close();
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    answerer_->Then(Modalanswerer::Click(Ja))
        .Then(Modalanswerer::Save(QStringLiteral("update.zip")))
        .Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    EXPECT_EQ(Contents(QStringLiteral("update.zip")), QByteArray::fromStdString(Archive));
    EXPECT_EQ(answerer_->Seen().size(), 3U); // no question before overwriting
}

TEST_F(Updatecheck, SaveDialogProposesTheProgramsNameInItsFolder)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    QStringList proposed;
    QStringList filters;
    QString folder;
    // An ASSERT inside this lambda ends only the lambda, not the test.
    answerer_->Then(Modalanswerer::Click(Ja)).Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        proposed = dialog->selectedFiles();
        filters = dialog->nameFilters();
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    Tinfodialog dialog(nullptr, Environment(Languageclass::English));
    Run(dialog);
    EXPECT_EQ(proposed, QStringList{folder_.filePath(QStringLiteral("Skyledger2SQL.zip"))});
    // The filter text stays the same in the English environment.
    EXPECT_EQ(filters, QStringList{QStringLiteral("Anything (*.*)")});
    EXPECT_EQ(folder, QDir(folder_.path()).absolutePath());
}

TEST_F(Updatecheck, SecondCheckWhileOneRunsIsIgnored)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    Tinfodialog dialog(nullptr, Environment());
    answerer_->Then([&](QWidget* question) {
        // A nested start while the question is open must do nothing. One question and two requests
        // prove it.
        dialog.Getnewversionclick(); // e.g. the button clicked again while the question is open
        Modalanswerer::Click(Nein)(question);
    });
    Run(dialog);
    EXPECT_EQ(answerer_->Seen().size(), 1U);
    EXPECT_EQ(Requestlines().size(), 2U);
}

TEST_F(Updatecheck, TargetThatCannotBeWrittenIsReported)
{
    // A directory under the target name makes writing fail. The typed "blocked.rar" is mapped to
    // this name.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("blocked.zip")));
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    answerer_->Then(Modalanswerer::Click(Ja))
        .Then(Modalanswerer::Save(QStringLiteral("blocked.rar")))
        .Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    ASSERT_EQ(answerer_->Seen().size(), 3U);
    // A failed write is reported with the connection failure text, and the directory stays as it
    // was.
    EXPECT_EQ(answerer_->Seen()[2].text, Connectionfailure);
    EXPECT_TRUE(QFileInfo(folder_.filePath(QStringLiteral("blocked.zip"))).isDir());
    EXPECT_TRUE(desktop_->opened.empty());
}

TEST_F(Updatecheck, CancelledSaveDialogEndsSilently)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    answerer_->Then(Modalanswerer::Click(Ja)).Then(Modalanswerer::Cancel());
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    // A cancelled save dialog shows no further box and leaves no file.
    EXPECT_EQ(answerer_->Seen().size(), 2U);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Skyledger2SQL")});
}

TEST_F(Updatecheck, ArchiveWithoutProgramForZipFilesStillGetsTheClosingInstructions)
{
    // Makes opening the saved archive fail, which adds a box before the closing instructions.
    desktop_->succeeds = false;
    server_.Put("skyledger2sql.ver", {"1,01"});
    server_.Put("skyledger2sql.zip", {Archive});
    answerer_->Then(Modalanswerer::Click(Ja))
        .Then(Modalanswerer::Save(QStringLiteral("update")))
        .Then(Modalanswerer::Click(Ok))
        .Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    EXPECT_EQ(Messages(), (std::vector<QString>{
                              QStringLiteral("Version 1,00, auf dem Server ist 1,01.\nAktualisieren?"),
                              QStringLiteral("<file>"),
                              QStringLiteral("ZIP Entpacker kann nicht geöffnet werden !"), Closing101}));
    EXPECT_EQ(Contents(QStringLiteral("update.zip")), QByteArray::fromStdString(Archive));
}

TEST_F(Updatecheck, ProgressWithoutContentLengthShowsMinusOne)
{
    server_.Put("skyledger2sql.ver", {"1,01"});
    // Served without a length, as the test name says, so the total shows as -1.
    server_.Put("skyledger2sql.zip", {std::string(512, 'z'), 200, true});
    answerer_->Then(Modalanswerer::Click(Ja))
        .Then(Modalanswerer::Save(QStringLiteral("update")))
        .Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr,
                       Environment(Languageclass::English, QLocale(QLocale::English, QLocale::UnitedStates)));
    Run(dialog);
    EXPECT_EQ(dialog.findChild<QStatusBar*>()->currentMessage(),
              QStringLiteral("512 of -1 Bytes downloaded"));
    EXPECT_EQ(Contents(QStringLiteral("update.zip")), QByteArray(512, 'z'));
}

TEST_F(Updatecheck, ButtonOfTheShownDialogRunsTheCheck)
{
    server_.Put("skyledger2sql.ver", {"1,00"});
    answerer_->Then(Modalanswerer::Click(Ok));
    Tinfodialog dialog(nullptr, Environment());
    dialog.Zipname = QStringLiteral("skyledger2sql.zip");
    dialog.show();
    dialog.findChild<QPushButton*>(QStringLiteral("Getnewversion"))->click();
    EXPECT_EQ(Messages(), std::vector<QString>{Nonewer});
    // The shown dialog stays open after the check.
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(Updatecheck, UnreadableInstalledVersionEndsSilently)
{
    // Without an installed version, the check shows no box at all.
    version_.reset();
    server_.Put("skyledger2sql.ver", {"1,01"});
    Tinfodialog dialog(nullptr, Environment());
    Run(dialog);
    EXPECT_TRUE(answerer_->Seen().empty());
}

} // namespace
} // namespace skyledger

namespace skyledger {
namespace {

TEST_F(Updatecheck, MainWindowsCommandRunsOnTheHiddenStartupDialog)
{
    server_.Put("skyledger2sql.ver", {"1,00"});
    QWidget mainwindow;
    mainwindow.show();
    Aboutcommands commands(&mainwindow, Environment());
    // A different name is preset to show that the command sets the archive name itself.
    commands.Startupdialog().Zipname = QStringLiteral("other.zip");
    QWidget* owner = nullptr;
    answerer_->Then([&](QWidget* box) {
        owner = box->parentWidget();
        Modalanswerer::Click(Ok)(box);
    });
    commands.Getnewversionclick();
    EXPECT_EQ(Messages(), std::vector<QString>{Nonewer});
    // The box belongs to the main window, not to the hidden dialog.
    EXPECT_EQ(owner, &mainwindow);
    EXPECT_FALSE(commands.Startupdialog().isVisible());
    EXPECT_EQ(commands.Startupdialog().Zipname, QStringLiteral("skyledger2sql.zip"));
    EXPECT_EQ(Requestlines().front(), "HEAD /download/skyledger2sql.ver");
}

TEST_F(Updatecheck, MainWindowsCancelEndsTheHiddenChecksTransfer)
{
    test::Silentserver silent;
    webhost_ = QStringLiteral("127.0.0.1:%1").arg(silent.port());
    QWidget mainwindow;
    mainwindow.show();
    Aboutcommands commands(&mainwindow, Environment());
    // The main window's Cancel, clicked once the request has reached the server.
    QTimer clicker;
    // Calls Canceltransfer on every tick once the silent server has a connection. Repeated calls
    // must be harmless.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (silent.connections() > 0)
            commands.Canceltransfer();
    });
    clicker.start(5);
    commands.Getnewversionclick();
    EXPECT_TRUE(answerer_->Seen().empty()) << "a cancel is not reported";
    commands.Canceltransfer(); // nothing runs: nothing happens
}

TEST_F(Updatecheck, MainWindowsInfoCommandShowsAFreshDialogEachTime)
{
    QWidget mainwindow;
    mainwindow.show();
    Aboutcommands commands(&mainwindow, Environment());
    std::vector<const QObject*> dialogs;
    const auto look = [&](QWidget* widget) {
        auto* dialog = qobject_cast<Tinfodialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(dialog, &commands.Startupdialog());
        EXPECT_EQ(dialog->Zipname, QStringLiteral("skyledger2sql.zip"));
        dialogs.push_back(dialog);
        // Closes each info dialog through its OK button.
        dialog->findChild<QPushButton*>(QStringLiteral("Okbut"))->click();
    };
    answerer_->Then(look).Then(look);
    commands.Infomnuclick();
    commands.Infomnuclick();
    ASSERT_EQ(answerer_->Seen().size(), 2U);
    EXPECT_EQ(answerer_->Seen()[0].title, QStringLiteral("Info über Skyledgerconverter V 1.0"));
    // Each shown info dialog is gone afterwards, so only the hidden start-up dialog remains a
    // child of the main window.
    EXPECT_EQ(mainwindow.findChildren<Tinfodialog*>().size(), 1); // only the start-up instance remains
}

} // namespace
} // namespace skyledger
