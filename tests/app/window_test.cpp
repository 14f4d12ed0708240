// The main window driven through its menus, with its real dialogs and message boxes answered
// by a timer, and downloads from a server on 127.0.0.1.
#include "app/skyledgerkonvert.h"
#include "common/textfile.h"
#include "tests/support/launchlines.h"
#include "tests/support/loopbackserver.h"
#include "modalscript.h"
#include "qtprint.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace skyledger {
namespace {

using test::Loopbackserver;
using test::Modalanswerer;
using test::Modalscript;

const QString Samplefile = QStringLiteral(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt");

std::string Readbytes(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return in.readAll().toStdString();
}

void Writebytes(const QString& file, std::string_view bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The script the core writes for a launch log, as the export must save it.
std::string Corescript(const QString& logfile, Sqldialect dialect)
{
    return test::Corescript(Readtextfile(QFile::encodeName(logfile).toStdString()), dialect);
}

// A launch log whose header has too few markers for the success flag: the reader stops at
// its first data line.
constexpr std::string_view Brokenlog = "#     #     #\r\n#     #     #\r\nA1    1961 Mar  7\r\n";

// The launch log of the loopback server: the sample with LF line ends and no final break.
std::string Samplewithlf()
{
    std::string text = Readbytes(Samplefile);
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lf += text[i];
        }
    }
    while (!lf.empty() && lf.back() == '\n') {
        lf.pop_back();
    }
    return lf;
}

std::string Withcrlf(std::string_view lftext)
{
    std::string crlf;
    for (const char c : lftext) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf + "\r\n";
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("settings"));
        QDir(root.path()).mkpath(QStringLiteral("Documents"));
        QDir(root.path()).mkpath(QStringLiteral("out"));
        Foldersettings folders;
        folders.Settingsfolder = QFile::encodeName(Path("settings/")).toStdString();
        folders.Documentsfolder = QFile::encodeName(Path("Documents/")).toStdString();
        window = std::make_unique<Tskyledgerkonvert>(folders);
        window->show();
        script.Probestatus([this] { return window->Statustext(); });
    }

    void TearDown() override
    {
        EXPECT_TRUE(script.Done()) << "dialogs that never came";
        for (const std::string& unexpected : script.Unexpected()) {
            ADD_FAILURE() << "unexpected dialog: " << unexpected;
        }
        if (HasFailure()) {
            for (const auto& box : script.Boxes()) {
                std::cerr << "  message box: " << box.text.toStdString() << '\n';
            }
        }
    }

    [[nodiscard]] QString Path(const QString& name) const { return root.path() + "/" + name; }

    // The entry `caption` of the menu `menu` of the window's menu bar.
    [[nodiscard]] QAction* Entry(const QString& menu, const QString& caption) const
    {
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text() == menu && top->menu() != nullptr) {
                for (QAction* action : top->menu()->actions()) {
                    if (action->text() == caption) {
                        return action;
                    }
                }
            }
        }
        ADD_FAILURE() << "no entry " << caption.toStdString() << " in menu " << menu.toStdString();
        return nullptr;
    }

    void Trigger(const QString& menu, const QString& caption)
    {
        QAction* action = Entry(menu, caption);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << caption.toStdString();
        action->trigger();
    }

    // Opens `file` through "&Open File..." and confirms the count message.
    void Openthroughmenu(const QString& file)
    {
        script.Then([file](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, file); }).Thenokbox();
        Trigger("&File", "&Open File...");
    }

    // Opens `Brokenlog` through "&Open File..." and confirms the reader's two messages and the
    // error report; returns the file's name.
    QString Openbrokenlog()
    {
        const QString broken = Path("out/broken.txt");
        Writebytes(broken, Brokenlog);
        script.Then([broken](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, broken); })
            .Thenokbox()
            .Thenokbox()
            .Thenokbox();
        Trigger("&File", "&Open File...");
        return broken;
    }

    // Exports through "Export as SQL" into `file`.
    void Exportthroughmenu(const QString& file)
    {
        script.Then([file](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, file); });
        Trigger("&File", "Export as SQL");
    }

    // Confirms the download prompt with `url`.
    Modalscript& Confirmurl(const QString& url)
    {
        return script.Then([url](QWidget* widget) {
            auto* prompt = qobject_cast<QInputDialog*>(widget);
            ASSERT_NE(prompt, nullptr);
            prompt->setTextValue(url);
            prompt->accept();
        });
    }

    [[nodiscard]] bool Exportenabled() const { return Entry("&File", "Export as SQL")->isEnabled(); }

    QTemporaryDir root;
    Modalscript script;
    std::unique_ptr<Tskyledgerkonvert> window;
};

TEST_F(Window, StartsWithItsCaptionEmptyStatusAndExportDisabled)
{
    EXPECT_EQ(window->windowTitle(), "Skyledgerconverter V 1.0");
    EXPECT_EQ(window->objectName(), "skyledgerkonvert");
    EXPECT_EQ(window->Statustext(), "");
    EXPECT_EQ(window->Statuscolour(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(window->Dialect(), Sqldialect::MySQL);

    const QScreen* screen = window->screen();
    const double scale = screen->logicalDotsPerInchY() / 120.0;
    EXPECT_NEAR(window->width(), 421 * scale, 1);
    EXPECT_NEAR(window->centralWidget()->height(), 112 * scale, 1);
    EXPECT_NEAR(window->findChild<QWidget*>("Panel1")->height(), 28 * scale, 1);
    const QPoint offcentre = window->frameGeometry().center() - screen->availableGeometry().center();
    EXPECT_LE(offcentre.manhattanLength(), 4);
}

TEST_F(Window, MenusHoldEveryEntryWithCaptionShortcutAndState)
{
    struct Row {
        const char* menu;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
        bool checkable;
        bool checked;
    };
    const Row rows[] = {
        {"&File", "Open2", "&Open File...", QKeySequence("Ctrl+O"), true, false, false},
        {"&File", "Download2", "&Download File...", QKeySequence("Ctrl+L"), true, false, false},
        {"&File", "ExportasSQL1", "Export as SQL", QKeySequence(), false, false, false},
        {"&File", "ExporttoDatabase1", "Export to Database\u2026", QKeySequence(), false, false, false},
        {"&File", "Close1", "C&lose", QKeySequence("Alt+F4"), true, false, false},
        {"SQL", "MySQL1", "MySQL", QKeySequence(), true, true, true},
        {"SQL", "SQLite1", "SQLite", QKeySequence(), true, true, false},
        {"SQL", "MSSQL1", "MS SQL", QKeySequence(), true, true, false},
        {"SQL", "PostgreSQL1", "PostgreSQL", QKeySequence(), true, true, false},
        {"&Help", "Helpmnu", "&Help", QKeySequence("F1"), true, false, false},
        {"&Help", "Infomnu", "&Info", QKeySequence("Ctrl+I"), true, false, false},
        {"&Help", "Getnewversion", "Get new &Version", QKeySequence(), true, false, false},
    };
    for (const Row& row : rows) {
        QAction* action = Entry(row.menu, row.caption);
        ASSERT_NE(action, nullptr) << row.name;
        EXPECT_EQ(action, window->Menuentry(row.name)) << row.name;
        EXPECT_EQ(action->shortcut(), row.shortcut) << row.name;
        EXPECT_EQ(action->isEnabled(), row.enabled) << row.name;
        EXPECT_EQ(action->isCheckable(), row.checkable) << row.name;
        EXPECT_EQ(action->isChecked(), row.checked) << row.name;
    }
    QStringList menus;
    for (QAction* top : window->menuBar()->actions()) {
        menus << top->text();
    }
    EXPECT_EQ(menus, QStringList({"&File", "SQL", "&Help"}));
    const auto file = Entry("&File", "Export as SQL")->associatedObjects();
    ASSERT_FALSE(file.isEmpty());
    const QList<QAction*> fileentries = qobject_cast<QMenu*>(file.front())->actions();
    ASSERT_EQ(fileentries.size(), 6);
    EXPECT_TRUE(fileentries[4]->isSeparator());
}

TEST_F(Window, OpenChooseSqliteAndExportWritesTheCoreScript)
{
    Openthroughmenu(Samplefile);
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(script.Boxes()[0].text.endsWith(" Entrys (Payloads) were processed."));
    EXPECT_EQ(script.Boxes()[0].title, "Skyledgerconverter V 1.0");
    EXPECT_EQ(window->Logfilename(), Samplefile);
    EXPECT_TRUE(Exportenabled());
    EXPECT_EQ(window->Statustext(), "") << "opening leaves the status text alone";

    Trigger("SQL", "SQLite");
    const QString out = Path("out/sample.sql");
    script.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        EXPECT_EQ(dialog->windowTitle(), "Export Database");
        EXPECT_EQ(dialog->selectedNameFilter(), "SQL Script");
        EXPECT_EQ(dialog->nameFilters(),
                  QStringList({"SQL Script (*.SQL)", "All Files (*)", "Text Files (*.txt)"}));
        EXPECT_EQ(dialog->defaultSuffix(), "sql");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("fileNameEdit")->text(), "skyledger");
        Modalanswerer::Acceptfile(dialog, out);
    });
    Trigger("&File", "Export as SQL");

    EXPECT_EQ(Readbytes(out), Corescript(Samplefile, Sqldialect::SQLite));
    EXPECT_EQ(window->Statustext(), "SQL Script " + out + " saved.");
}

TEST_F(Window, OpenDialogHasItsTitleFiltersAndProposal)
{
    script.Then([](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Load Skyleger.txt");
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Text (*.txt)", "All (*)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "Text");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->defaultSuffix(), "txt");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("fileNameEdit")->text(), "skyledger.txt");
        dialog->reject();
    });
    Trigger("&File", "&Open File...");
    EXPECT_EQ(window->Logfilename(), "");
    EXPECT_FALSE(Exportenabled());
}

TEST_F(Window, ExportStaysEnabledOnceALoadReachedItsEnd)
{
    Openthroughmenu(Samplefile);
    ASSERT_TRUE(Exportenabled());

    // A file that vanishes before it is read: nothing is said.
    const QString vanishing = Path("out/vanishing.txt");
    Writebytes(vanishing, "x");
    script.Then([&](QWidget* dialog) {
        Modalanswerer::Acceptfile(dialog, vanishing);
        QFile::remove(vanishing);
    });
    Trigger("&File", "&Open File...");
    EXPECT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(Exportenabled());

    // A file the reader stops in: its messages, then the error report.
    Openbrokenlog();
    EXPECT_EQ(script.Boxes().size(), 4u);
    EXPECT_TRUE(Exportenabled());

    // A cancelled dialog.
    script.Then([](QWidget* dialog) { Modalanswerer::Close(dialog); });
    Trigger("&File", "&Open File...");
    EXPECT_TRUE(Exportenabled());
}

TEST_F(Window, ALoadThatStopsDoesNotEnableExport)
{
    const QString broken = Openbrokenlog();

    ASSERT_EQ(script.Boxes().size(), 3u);
    EXPECT_EQ(script.Boxes()[0].text, "Wrong File Format !");
    EXPECT_EQ(script.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Boxes()[1].text, "0 Entrys (Payloads) were processed.");
    EXPECT_EQ(script.Boxes()[1].icon, QMessageBox::Information);
    EXPECT_EQ(script.Boxes()[2].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Boxes()[2].title, "Skyledgerconverter V 1.0");
    EXPECT_TRUE(script.Boxes()[2].text.startsWith(broken + ": line 3: ")) << script.Boxes()[2].text.toStdString();
    EXPECT_TRUE(script.Boxes()[2].text.contains("line 3")) << script.Boxes()[2].text.toStdString();
    EXPECT_TRUE(script.Boxes()[2].text.endsWith('.'));
    EXPECT_FALSE(Exportenabled());
}

TEST_F(Window, DialectEntriesCarryOneCheckMarkAndChooseTheExport)
{
    Trigger("SQL", "SQLite");
    Trigger("SQL", "MS SQL");
    EXPECT_FALSE(Entry("SQL", "MySQL")->isChecked());
    EXPECT_FALSE(Entry("SQL", "SQLite")->isChecked());
    EXPECT_TRUE(Entry("SQL", "MS SQL")->isChecked());
    EXPECT_EQ(window->Dialect(), Sqldialect::MSSQL);

    Trigger("SQL", "MS SQL");
    EXPECT_TRUE(Entry("SQL", "MS SQL")->isChecked()) << "the marked entry keeps its mark";

    Openthroughmenu(Samplefile);
    const QString out = Path("out/mssql.sql");
    Exportthroughmenu(out);
    EXPECT_EQ(Readbytes(out), Corescript(Samplefile, Sqldialect::MSSQL));

    Trigger("SQL", "MySQL");
    EXPECT_EQ(window->Dialect(), Sqldialect::MySQL);
}

TEST_F(Window, ExportTwiceReplacesTheFileAndCancelChangesNothing)
{
    Openthroughmenu(Samplefile);
    const QString out = Path("out/twice.sql");
    Writebytes(out, "old contents");
    Exportthroughmenu(out);
    const QString status = window->Statustext();
    Exportthroughmenu(out);
    EXPECT_EQ(window->Statustext(), status);
    EXPECT_EQ(status, "SQL Script " + out + " saved.");
    EXPECT_EQ(Readbytes(out), Corescript(Samplefile, Sqldialect::MySQL));

    // The dialog proposes the name it last held; cancelling writes nothing.
    const QString other = Path("out/never.sql");
    script.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        EXPECT_EQ(dialog->selectedFiles().value(0), out);
        dialog->reject();
    });
    Trigger("&File", "Export as SQL");
    EXPECT_EQ(window->Statustext(), status);
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(Window, ExportIntoAVanishedFolderReportsTheFileError)
{
    Openthroughmenu(Samplefile);
    QDir(root.path()).mkpath("gone");
    const QString out = Path("gone/script.sql");
    script.Then([&](QWidget* dialog) {
        Modalanswerer::Acceptfile(dialog, out);
        QDir(Path("gone")).removeRecursively();
    });
    script.Thenokbox();
    Trigger("&File", "Export as SQL");

    ASSERT_EQ(script.Boxes().size(), 2u);
    EXPECT_EQ(script.Boxes()[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.Boxes()[1].text.contains(out)) << script.Boxes()[1].text.toStdString();
    EXPECT_TRUE(script.Boxes()[1].text.endsWith('.'));
    EXPECT_EQ(window->Statustext(), "");
}

TEST_F(Window, TheErrorListLandsInTheSettingsFolderByteForByte)
{
    // "usethis.ini" is 8-bit text, so the settings folder it names may hold Latin-1 bytes.
    const std::filesystem::path settings =
        std::filesystem::path(QFile::encodeName(root.path()).toStdString()) / "caf\xe9";
    ASSERT_TRUE(std::filesystem::create_directory(settings));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    struct Removeonexit {
        std::filesystem::path folder;
        ~Removeonexit()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } const cleanup{settings};
    Foldersettings folders;
    folders.Settingsfolder = settings.string() + "/";
    window = std::make_unique<Tskyledgerkonvert>(folders);
    window->show();

    // The first launch has a month no one knows: its date does not convert.
    std::string log = Readbytes(Samplefile);
    const std::size_t date = log.find("1961 Mar  7");
    ASSERT_NE(date, std::string::npos);
    log.replace(date, 11, "1961 Xyz  7");
    const QString logfile = Path("out/baddate.txt");
    Writebytes(logfile, log);
    Openthroughmenu(logfile);

    ASSERT_EQ(script.Boxes().size(), 1u);
    const std::string errors = Readtextfile(settings / "errors.txt");
    EXPECT_NE(errors.find("1961 Xyz  7"), std::string::npos) << errors;
}

TEST_F(Window, HelpShowsTheFirstTopicOfTheHelpPage)
{
    Trigger("&Help", "&Help");
    ASSERT_NE(window->Helpwindow(), nullptr);
    EXPECT_TRUE(window->Helpwindow()->isVisible());
    const QString page = window->Helpwindow()->Browser().toPlainText();
    EXPECT_TRUE(page.contains("Export as SQL"));
    EXPECT_TRUE(page.contains("errors.txt"));
    EXPECT_EQ(window->Helpwindow()->Browser().source().fragment(), "context100");
}

TEST_F(Window, InfoAndGetNewVersionAreHandedToTheAboutCommands)
{
    QSignalSpy info(window.get(), &Tskyledgerkonvert::Inforequested);
    QSignalSpy version(window.get(), &Tskyledgerkonvert::Getnewversionrequested);
    Trigger("&Help", "&Info");
    Trigger("&Help", "Get new &Version");
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(version.count(), 1);
}

TEST_F(Window, AFailingAboutCommandEndsInTheErrorReport)
{
    QObject::connect(window.get(), &Tskyledgerkonvert::Inforequested,
                     [] { throw std::runtime_error("no Info today"); });
    script.Thenokbox();
    Trigger("&Help", "&Info");
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, "no Info today.");
}

TEST(Errorreporttext, AddsAFullStopUnlessThereIsOne)
{
    EXPECT_EQ(Errorreporttext("Connection refused"), "Connection refused.");
    EXPECT_EQ(Errorreporttext("line 3: too short."), "line 3: too short.");
    EXPECT_EQ(Errorreporttext(""), ".");
}

// ---- Download ----

class Download : public Window {
protected:
    void SetUp() override
    {
        Window::SetUp();
        body = Samplewithlf();
        server.server().Get("/space/log/skyledger.txt",
                            [this](const httplib::Request&, httplib::Response& response) {
                                response.set_header("Set-Cookie", "visit=1; Path=/");
                                Sendslowly(response, body);
                            });
        server.server().Get("/moved", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(server.url("/space/log/skyledger.txt"), 301);
        });
    }

    // A body without Content-Length, in pieces with pauses, so progress shows several counts.
    static void Sendslowly(httplib::Response& response, const std::string& text)
    {
        response.set_chunked_content_provider("text/plain", [text](size_t offset, httplib::DataSink& sink) {
            if (offset >= text.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::size_t piece = std::min<std::size_t>(2048, text.size() - offset);
            sink.write(text.data() + offset, piece);
            return true;
        });
    }

    [[nodiscard]] QString Logurl() const
    {
        return QString::fromStdString(server.url("/space/log/skyledger.txt"));
    }

    Loopbackserver server;
    std::string body;
};

TEST_F(Download, SavesTheBodyWithCrLfAndLoadsTheSavedFile)
{
    // Every status text the window shows, with its colour, as a timer sees them.
    std::vector<std::pair<QString, QColor>> seen{{window->Statustext(), window->Statuscolour()}};
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (seen.back().first != window->Statustext()) {
            seen.emplace_back(window->Statustext(), window->Statuscolour());
        }
    });
    watcher.start(1);
    const QString saved = Path("out/launches.txt");
    Confirmurl(Logurl())
        .Then([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            EXPECT_EQ(dialog->windowTitle(), "Export Database");
            EXPECT_EQ(dialog->selectedNameFilter(), "Text Files");
            EXPECT_EQ(dialog->selectedFiles().value(0), Path("Documents/skyledger.txt"));
            EXPECT_EQ(window->Statustext(), QString::number(body.size()) + " Bytes read");
            EXPECT_EQ(window->Statuscolour(), QColor(0, 128, 0));
            Modalanswerer::Acceptfile(dialog, saved);
        })
        .Thenokbox();
    Trigger("&File", "&Download File...");

    EXPECT_EQ(Readbytes(saved), Withcrlf(body));
    EXPECT_EQ(window->Logfilename(), saved);
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(script.Boxes()[0].text.endsWith(" Entrys (Payloads) were processed."));
    EXPECT_EQ(script.Boxes()[0].status, QString::number(body.size()) + " Bytes read")
        << "the count box comes while the status holds the byte count";
    EXPECT_EQ(window->Statustext(), "loading finished !");
    EXPECT_EQ(window->Statuscolour(), QApplication::palette().color(QPalette::Button));
    EXPECT_TRUE(Exportenabled());

    watcher.stop();
    if (seen.back().first != window->Statustext()) {
        seen.emplace_back(window->Statustext(), window->Statuscolour());
    }
    ASSERT_GE(seen.size(), 4u) << "start, waiting, the counts, finished";
    EXPECT_EQ(seen[0].first, "");
    EXPECT_EQ(seen[1].first, "loading.... Please wait !");
    EXPECT_EQ(seen[1].second, QColor(0, 128, 0));
    qint64 previous = 0;
    for (std::size_t i = 2; i + 1 < seen.size(); ++i) {
        ASSERT_TRUE(seen[i].first.endsWith(" Bytes read")) << seen[i].first.toStdString();
        const qint64 count = seen[i].first.section(' ', 0, 0).toLongLong();
        EXPECT_GT(count, previous);
        EXPECT_EQ(seen[i].second, QColor(0, 128, 0));
        previous = count;
    }
    EXPECT_EQ(previous, static_cast<qint64>(body.size()));
    EXPECT_EQ(seen.back().first, "loading finished !");

    // Both dialogs now propose the saved file's folder and name.
    EXPECT_EQ(window->Opendialog1().directory().absolutePath(), Path("out"));
    EXPECT_EQ(window->Opendialog1().selectedFiles().value(0), saved);
    script.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        EXPECT_EQ(dialog->selectedNameFilter(), "SQL Script");
        EXPECT_EQ(dialog->selectedFiles().value(0), Path("out/launches.sql"));
        static_cast<QDialog*>(dialog)->accept();
    });
    Trigger("&File", "Export as SQL");
    EXPECT_EQ(Readbytes(Path("out/launches.sql")), Corescript(saved, Sqldialect::MySQL));
}

TEST_F(Download, PromptOffersTheLastConfirmedUrl)
{
    script.Then([&](QWidget* widget) {
        auto* prompt = qobject_cast<QInputDialog*>(widget);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->windowTitle(), "Download");
        EXPECT_EQ(prompt->labelText(), "URL:");
        EXPECT_EQ(prompt->textValue(), "http://skyledger.example/space/log/skyledger.txt");
        EXPECT_EQ(prompt->okButtonText(), "OK");
        EXPECT_EQ(prompt->cancelButtonText(), "Abbrechen");
        auto* edit = prompt->findChild<QLineEdit*>();
        EXPECT_EQ(edit->maxLength(), 255);
        EXPECT_EQ(edit->selectedText(), prompt->textValue());
        prompt->setTextValue("");
        prompt->accept();
    });
    script.Thenokbox();
    script.Then([&](QWidget* widget) {
        EXPECT_EQ(qobject_cast<QInputDialog*>(widget)->textValue(), "");
        Modalanswerer::Close(widget);
    });
    Trigger("&File", "&Download File...");
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(script.Boxes()[0].text.startsWith("Invalid URL")) << script.Boxes()[0].text.toStdString();
    EXPECT_EQ(script.Boxes()[0].status, "loading finished !");
    Trigger("&File", "&Download File...");
    EXPECT_EQ(window->Downloadurl(), "");
}

TEST_F(Download, FailuresShowTheErrorReportWithoutSaveDialog)
{
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(test::Closedport());
    struct Case {
        const char* name;
        QString url;
        QString text;
    };
    const Case cases[] = {
        {"404", QString::fromStdString(server.url("/missing")), "HTTP/1.1 404 Not Found."},
        {"301", QString::fromStdString(server.url("/moved")), "HTTP/1.1 301 Moved Permanently."},
        {"closed port", closed, "Connection refused."},
    };
    for (const Case& c : cases) {
        Confirmurl(c.url).Thenokbox();
        Trigger("&File", "&Download File...");
        ASSERT_FALSE(script.Boxes().empty()) << c.name;
        EXPECT_EQ(script.Boxes().back().text, c.text) << c.name;
        EXPECT_EQ(script.Boxes().back().icon, QMessageBox::Critical) << c.name;
        EXPECT_EQ(script.Boxes().back().status, "loading finished !") << c.name;
        EXPECT_EQ(window->Downloadurl(), c.url) << c.name;
    }
    EXPECT_EQ(window->Logfilename(), "");
    EXPECT_FALSE(Exportenabled());
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.path, "/space/log/skyledger.txt") << "a redirect was followed";
    }
}

TEST_F(Download, SendsTheFixedHeadersAndItsCookiesBack)
{
    for (int run = 0; run < 2; ++run) {
        Confirmurl(Logurl()).Then([](QWidget* dialog) { Modalanswerer::Close(dialog); });
        Trigger("&File", "&Download File...");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.version, "HTTP/1.1");
        EXPECT_EQ(request.header("Accept"), "text/html, */*");
        EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    }
    EXPECT_EQ(requests[0].header("Cookie"), "");
    EXPECT_EQ(requests[1].header("Cookie"), "visit=1");
}

TEST_F(Download, CancelAtThePromptLeavesEvenTheStatusAlone)
{
    script.Then([](QWidget* prompt) { Modalanswerer::Close(prompt); });
    Trigger("&File", "&Download File...");
    EXPECT_EQ(window->Statustext(), "");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Download, CancelInTheSaveDialogSavesAndLoadsNothing)
{
    Confirmurl(Logurl()).Then([](QWidget* dialog) { Modalanswerer::Close(dialog); });
    Trigger("&File", "&Download File...");
    EXPECT_EQ(window->Statustext(), "loading finished !");
    EXPECT_EQ(window->Logfilename(), "");
    EXPECT_FALSE(Exportenabled());
    EXPECT_FALSE(QFile::exists(Path("Documents/skyledger.txt")));
}

TEST_F(Download, AFailedSaveKeepsTheEarlierFileAndLoadsNothing)
{
    QDir(root.path()).mkpath("gone");
    const QString saved = Path("gone/skyledger.txt");
    Confirmurl(Logurl())
        .Then([&](QWidget* dialog) {
            Modalanswerer::Acceptfile(dialog, saved);
            QDir(Path("gone")).removeRecursively();
        })
        .Thenokbox();
    Trigger("&File", "&Download File...");
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(script.Boxes()[0].text.contains(saved)) << script.Boxes()[0].text.toStdString();
    EXPECT_EQ(script.Boxes()[0].status, "loading finished !");
    EXPECT_EQ(window->Logfilename(), "");
    EXPECT_FALSE(Exportenabled());
}

TEST_F(Download, ANulEndsTheDownloadedText)
{
    std::size_t cut = 0;
    for (int line = 0; line < 10; ++line) {
        cut = body.find('\n', cut) + 1;
    }
    const std::string kept = body.substr(0, cut - 1);
    body = kept + '\n' + std::string(1, '\0') + "after the nul\n" + body.substr(cut);
    const QString saved = Path("out/nul.txt");
    Confirmurl(Logurl())
        .Then([&](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, saved); })
        .Thenokbox();
    Trigger("&File", "&Download File...");
    EXPECT_EQ(Readbytes(saved), Withcrlf(kept));
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, "8 Entrys (Payloads) were processed.");
}

} // namespace
} // namespace skyledger
