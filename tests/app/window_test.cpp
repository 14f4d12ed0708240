// The main window driven through its menus, with its real dialogs and message boxes answered
// by a timer, and downloads from a server on 127.0.0.1.
#include "app/skyledgerkonvert.h"
#include "common/textfile.h"
#include "tests/support/launchlines.h"
#include "tests/support/loopbackserver.h"
#include "loadwait.h"
#include "modalscript.h"
#include "qtprint.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace skyledger {
namespace {

using test::Loopbackserver;
using test::Modalanswerer;
using test::Modalscript;

// The sample launch log in the source tree, which Readbytes and Corescript read from there.
const QString Samplefile = QStringLiteral(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt");

// A file that cannot be opened reads as "<missing>", so a failed comparison shows the file was
// absent rather than empty.
std::string Readbytes(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return in.readAll().toStdString();
}

// The ASSERT returns only from this helper. The calling test goes on and fails at its next check
// of the file.
void Writebytes(const QString& file, std::string_view bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The script the core writes for a launch log, as the export must save it.
std::string Corescript(const QString& logfile, Sqldialect dialect)
{
    // The path is turned into local 8-bit bytes for Readtextfile. The script is built from the
    // file's text, not from the window's store.
    return test::Corescript(Readtextfile(QFile::encodeName(logfile).toStdString()), dialect);
}

// A launch log whose header has too few markers for the success flag: the reader stops at
// its first data line.
constexpr std::string_view Brokenlog = "#     #     #\r\n#     #     #\r\nA1    1961 Mar  7\r\n";

// The launch log of the loopback server: the sample with LF line ends and no final break.
std::string Samplewithlf()
{
    // Drops every CR, then every trailing LF: "a\r\nb\r\n" becomes "a\nb".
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

// Puts a CR before every LF and ends with one CRLF: "a\nb" becomes "a\r\nb\r\n", so the sample
// gets its CRLF line ends back. This is the form a downloaded text is expected to be saved in.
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

// Each test gets a fresh temporary root with settings, Documents and out folders, and a shown
// window whose folders point there. Before triggering an entry, a test queues on `script` the
// answers for the dialogs that entry will show.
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
        // With the probe set, each message box the script answers is stored together with the
        // window's status text at that moment, which tests read as Boxes()[i].status.
        script.Probestatus([this] { return window->Statustext(); });
    }

    // A test fails when a queued answer was never used or when a dialog came without an answer. On
    // any failure, the texts of all boxes seen are printed to show what happened.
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
        // Captions are compared as they stand, mnemonic ampersands included. A caption that no
        // top-level menu holds records a failure and gives null.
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

    // Asserts the entry is enabled before triggering it, then waits with test::Waitforload.
    // Whatever load, download or export the entry started has therefore ended before the test
    // continues. A failed ASSERT returns from this helper only.
    void Trigger(const QString& menu, const QString& caption)
    {
        QAction* action = Entry(menu, caption);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << caption.toStdString();
        action->trigger();
        ASSERT_TRUE(test::Waitforload(*window)) << "the load never ended";
    }

    // Opens `file` through "&Open File..." and confirms the count message.
    void Openthroughmenu(const QString& file)
    {
        // The answers are queued in the order the dialogs come: the file dialog first, then OK on
        // the count message.
        script.Then([file](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, file); }).Thenokbox();
        Trigger("&File", "&Open File...");
    }

    // Opens `Brokenlog` through "&Open File..." and confirms the reader's two messages and the
    // error report; returns the file's name.
    QString Openbrokenlog()
    {
        // Three boxes follow the file dialog: "Wrong File Format !", the count message and the
        // error report. Each is confirmed with OK.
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
        // Only the file dialog is answered, because a successful export shows no box, only its
        // status text.
        script.Then([file](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, file); });
        Trigger("&File", "Export as SQL");
    }

    // Confirms the download prompt with `url`.
    Modalscript& Confirmurl(const QString& url)
    {
        // Returns the script so further answers can be chained after the prompt's. A widget that
        // is not a QInputDialog fails the test.
        return script.Then([url](QWidget* widget) {
            auto* prompt = qobject_cast<QInputDialog*>(widget);
            ASSERT_NE(prompt, nullptr);
            prompt->setTextValue(url);
            prompt->accept();
        });
    }

    [[nodiscard]] bool Exportenabled() const { return Entry("&File", "Export as SQL")->isEnabled(); }

    // Members are destroyed in reverse order: the window first, then the script, then the
    // temporary root with everything written into it.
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

    // The window's sizes scale with the screen's logical dpi divided by 120. At 120 dpi the window
    // is 421 pixels wide, its central area 160 high and Panel1 28 high, each to within a pixel.
    // The frame is centred on the available area to within 4 pixels.
    const QScreen* screen = window->screen();
    const double scale = screen->logicalDotsPerInchY() / 120.0;
    EXPECT_NEAR(window->width(), 421 * scale, 1);
    EXPECT_NEAR(window->centralWidget()->height(), 160 * scale, 1);
    EXPECT_NEAR(window->findChild<QWidget*>("Panel1")->height(), 28 * scale, 1);
    const QPoint offcentre = window->frameGeometry().center() - screen->availableGeometry().center();
    EXPECT_LE(offcentre.manhattanLength(), 4);
}

struct Screencase {
    const char* name;
    int width;         // in pixels
    int dpi;           // the screen's logical resolution
    int expectedwidth; // the window's width, 0 when only the screen's bound counts
};

// Each case runs the window probe in a process of its own, because the offscreen platform reads
// the screen description from the JSON file named in QT_QPA_PLATFORM when the process starts. At
// 96 dpi the designed 421 pixels scale to 421 × 96 / 120 = 336.8, which rounds to 337. At 480 dpi
// they would be 1684, and 337 already exceeds a 300-pixel screen. In those two cases only the
// frame's bound by the screen width is checked.
TEST(Windowsize, OpensNoWiderThanTheScreen)
{
    const Screencase cases[] = {
        {"1280 pixels at 96 dpi: as designed", 1280, 96, 337},
        {"1280 pixels at 480 dpi", 1280, 480, 0},
        {"300 pixels at 96 dpi", 300, 96, 0},
    };
    const QTemporaryDir scratch;
    for (const Screencase& c : cases) {
        const QString config = scratch.filePath("screen.json");
        Writebytes(config, QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, )"
                                          R"("height": 800, "logicalDpi": %2}]})")
                               .arg(c.width)
                               .arg(c.dpi)
                               .toStdString());
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(SKYLEDGER_WINDOW_PROBE), {});
        ASSERT_TRUE(probe.waitForFinished(30000)) << c.name;
        const QStringList numbers = QString::fromLatin1(probe.readAllStandardOutput()).split(' ');
        // The probe prints the window, frame and screen widths separated by spaces; anything but
        // three numbers means it failed, and its stderr is shown.
        ASSERT_EQ(numbers.size(), 3) << c.name << ": " << probe.readAllStandardError().toStdString();
        const int window = numbers[0].toInt();
        const int frame = numbers[1].toInt();
        const int screen = numbers[2].toInt();
        EXPECT_GT(window, 0) << c.name;
        EXPECT_LE(frame, screen) << c.name;
        if (c.expectedwidth > 0) {
            EXPECT_EQ(window, c.expectedwidth) << c.name;
        }
    }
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
    // Every entry with its object name, caption, shortcut and state at start. Only the two exports
    // and Recent Files are disabled, and of the dialect entries only MySQL is checked.
    const Row rows[] = {
        {"&File", "Open2", "&Open File...", QKeySequence("Ctrl+O"), true, false, false},
        {"&File", "Download2", "&Download File...", QKeySequence("Ctrl+L"), true, false, false},
        {"&File", "Recentfiles", "Recent &Files", QKeySequence(), false, false, false},
        {"&File", "ExportasSQL1", "Export as SQL", QKeySequence(), false, false, false},
        {"&File", "ExporttoDatabase1", "Export to Database\u2026", QKeySequence(), false, false, false},
        {"&File", "Close1", "C&lose", QKeySequence("Alt+F4"), true, false, false},
        {"SQL", "MySQL1", "MySQL", QKeySequence(), true, true, true},
        {"SQL", "SQLite1", "SQLite", QKeySequence(), true, true, false},
        {"SQL", "MSSQL1", "MS SQL", QKeySequence(), true, true, false},
        {"SQL", "PostgreSQL1", "PostgreSQL", QKeySequence(), true, true, false},
        {"&View", "Launchdata1", "&Launch Data", QKeySequence("Ctrl+D"), true, false, false},
        {"&Help", "Helpmnu", "&Help", QKeySequence("F1"), true, false, false},
        {"&Help", "Infomnu", "&Info", QKeySequence("Ctrl+I"), true, false, false},
        {"&Help", "Getnewversion", "Get new &Version", QKeySequence(), true, false, false},
    };
    for (const Row& row : rows) {
        QAction* action = Entry(row.menu, row.caption);
        ASSERT_NE(action, nullptr) << row.name;
        // The entry found by caption must be the very action that Menuentry gives for its object
        // name.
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
    EXPECT_EQ(menus, QStringList({"&File", "SQL", "&View", "&Help"}));
    // The first object associated with the action is its File menu. It holds seven actions: five
    // entries, a separator at index 5, and C&lose at index 6.
    const auto file = Entry("&File", "Export as SQL")->associatedObjects();
    ASSERT_FALSE(file.isEmpty());
    const QList<QAction*> fileentries = qobject_cast<QMenu*>(file.front())->actions();
    ASSERT_EQ(fileentries.size(), 7);
    EXPECT_TRUE(fileentries[5]->isSeparator());
}

TEST_F(Window, OpenChooseSqliteAndExportWritesTheCoreScript)
{
    // Opening shows exactly one box, the count message, and enables the export.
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
    // The export dialog proposes the log's base name "skyledger" with the SQL Script filter, and
    // appends "sql" to a typed name that has no extension.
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

    // The saved file is byte for byte the core script in the SQLite dialect chosen before.
    EXPECT_EQ(Readbytes(out), Corescript(Samplefile, Sqldialect::SQLite));
    EXPECT_EQ(window->Statustext(), "SQL Script " + out + " saved.");
}

TEST_F(Window, OpenDialogHasItsTitleFiltersAndProposal)
{
    // Rejecting the open dialog leaves no log name and keeps the export disabled.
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
    // Once a log has been loaded to its end, three later opens that end otherwise all leave the
    // export enabled.
    Openthroughmenu(Samplefile);
    ASSERT_TRUE(Exportenabled());

    // A file that vanishes before it is read: nothing is said.
    const QString vanishing = Path("out/vanishing.txt");
    Writebytes(vanishing, "x");
    // The file is removed after the dialog accepts its name but before the load reads it. No box
    // follows, so the count stays at the one from the first open.
    script.Then([&](QWidget* dialog) {
        Modalanswerer::Acceptfile(dialog, vanishing);
        QFile::remove(vanishing);
    });
    Trigger("&File", "&Open File...");
    EXPECT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(Exportenabled());

    // A file the reader stops in: its messages, then the error report.
    Openbrokenlog();
    // The broken log adds its three boxes: 1 + 3 = 4.
    EXPECT_EQ(script.Boxes().size(), 4u);
    EXPECT_TRUE(Exportenabled());

    // A cancelled dialog.
    script.Then([](QWidget* dialog) { Modalanswerer::Close(dialog); });
    Trigger("&File", "&Open File...");
    EXPECT_TRUE(Exportenabled());
}

TEST_F(Window, ALoadThatStopsDoesNotEnableExport)
{
    // With no earlier load, a log the reader stops in leaves the export disabled. Its third box
    // names the file and the line where the reader stopped, and ends with a full stop.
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
    // Choosing one dialect clears the mark of the one before; choosing the marked one again keeps
    // it marked.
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
    // The export follows the chosen dialect: the script written equals the core script for MS SQL.
    EXPECT_EQ(Readbytes(out), Corescript(Samplefile, Sqldialect::MSSQL));

    Trigger("SQL", "MySQL");
    EXPECT_EQ(window->Dialect(), Sqldialect::MySQL);
}

TEST_F(Window, ExportTwiceReplacesTheFileAndCancelChangesNothing)
{
    Openthroughmenu(Samplefile);
    const QString out = Path("out/twice.sql");
    // The old contents are replaced, not appended to, and a second export to the same name gives
    // the same status text.
    Writebytes(out, "old contents");
    Exportthroughmenu(out);
    const QString status = window->Statustext();
    Exportthroughmenu(out);
    EXPECT_EQ(window->Statustext(), status);
    EXPECT_EQ(status, "SQL Script " + out + " saved.");
    EXPECT_EQ(Readbytes(out), Corescript(Samplefile, Sqldialect::MySQL));

    // The dialog proposes the name it last held; cancelling writes nothing.
    const QString other = Path("out/never.sql");
    // The dialog comes back with the file last saved as its selection. Rejecting it leaves the
    // status and the folder as they were.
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
    // The folder is removed after the name is accepted, so the write fails. The file error arrives
    // as a Critical box that names the file and ends with a full stop, and the status stays empty.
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

TEST_F(Window, ALongStatusTextIsElidedAndLeavesTheWidthAlone)
{
    Openthroughmenu(Samplefile);
    QApplication::processEvents();
    // The width is taken after the count box is confirmed and pending events are processed, as the
    // reference for after the export.
    const int width = window->width();
    // A file name hundreds of characters long makes the export's status text far wider than the
    // window.
    const QString folder = Path("out/" + QString(120, 'f'));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A 120-character folder and a 120-character file name make the status text hundreds of
    // characters long.
    const QString out = folder + "/" + QString(120, 's') + ".sql";
    Exportthroughmenu(out);
    QApplication::processEvents();

    const QString full = "SQL Script " + out + " saved.";
    EXPECT_EQ(window->Statustext(), full);
    // The window keeps its width, and its minimum size hint does not grow past it. Panel1 shows
    // the text elided in the middle, with U+2026 between the kept start and end, narrow enough for
    // its contents rectangle, and carries the whole text as its tooltip.
    EXPECT_EQ(window->width(), width);
    EXPECT_LE(window->minimumSizeHint().width(), width);
    const auto* panel = window->findChild<QLabel*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->text().startsWith("SQL Script ")) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().endsWith(" saved.")) << panel->text().toStdString();
    EXPECT_TRUE(panel->text().contains(QChar(0x2026))) << panel->text().toStdString();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
    EXPECT_EQ(panel->toolTip(), full);
}

TEST(Statuspanel, ShowsWhatFitsAndTheWholeTextInItsTooltip)
{
    Tstatuspanel panel;
    panel.resize(200, 28);
    panel.show();
    struct Case {
        QString text;
        bool fits;
    };
    // Each case's `fits` tells whether the 200-pixel panel shows the text unchanged. When it does
    // there is no tooltip; otherwise the tooltip holds the whole text. Fulltext gives back the
    // text as set in each case.
    const Case cases[] = {
        {"", true},
        {"loading finished !", true},
        {"SQL Script " + QString(80, 'x') + ".sql saved.", false},
        {"1234567890 Bytes read", true},
    };
    for (const Case& c : cases) {
        panel.Settext(c.text);
        EXPECT_EQ(panel.Fulltext(), c.text);
        EXPECT_EQ(panel.text() == c.text, c.fits) << panel.text().toStdString();
        EXPECT_EQ(panel.toolTip(), c.fits ? QString() : c.text);
        EXPECT_LE(panel.fontMetrics().horizontalAdvance(panel.text()), panel.contentsRect().width());
    }
    // A wider panel shows more of the same text.
    panel.Settext(cases[2].text);
    // Resizing alone redoes the fit: at 2000 pixels the long text shows whole and the tooltip is
    // cleared.
    panel.resize(2000, 28);
    EXPECT_EQ(panel.text(), cases[2].text);
    EXPECT_EQ(panel.toolTip(), "");
}

struct Typednamecase {
    const char* name;
    std::vector<const char*> files;  // in the folder the dialog shows
    const char* typed;
    const char* opened;              // the file the window loads, empty for none
};

TEST_F(Window, OpenDialogTakesATypedExistingNameAsItStands)
{
    const Typednamecase cases[] = {
        {"existing, no extension", {"launches"}, "launches", "launches"},
        {"existing, other extension", {"launches.log"}, "launches.log", "launches.log"},
        {"both with and without extension", {"log", "log.txt"}, "log", "log"},
        {"missing: the default extension", {"skyledger.txt"}, "skyledger", "skyledger.txt"},
    };
    const std::string sample = Readbytes(Samplefile);
    for (const Typednamecase& c : cases) {
        // `&c - cases` is the case's index, so each case writes its files into a folder of its
        // own, typed/0 to typed/3.
        const QString folder = Path(QStringLiteral("typed/%1").arg(&c - cases));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* file : c.files) {
            Writebytes(folder + "/" + file, sample);
        }
        script
            .Then([&](QWidget* widget) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                ASSERT_NE(dialog, nullptr);
                // The dialog is pointed at the case's folder before the bare name is typed, so the
                // name is taken relative to that folder.
                dialog->setDirectory(folder);
                Modalanswerer::Acceptfile(dialog, QString::fromLatin1(c.typed));
            })
            .Thenokbox();
        Trigger("&File", "&Open File...");
        // A typed name that exists opens as it stands, even when the same name with ".txt" also
        // exists. Only a name that does not exist gets the default extension: typing "skyledger"
        // opens "skyledger.txt".
        EXPECT_EQ(window->Logfilename(), folder + "/" + c.opened) << c.name;
        EXPECT_TRUE(script.Boxes().back().text.endsWith(" Entrys (Payloads) were processed.")) << c.name;
    }
}

TEST_F(Window, GetNewVersionKeepsTheTransferCommandsAwayWhileItRuns)
{
    QSignalSpy cancelled(window.get(), &Tskyledgerkonvert::Canceltransferrequested);
    std::vector<bool> enabled;
    bool cancelshown = false;
    // The handler runs while the request is in progress. It records the state of five entries and
    // whether Cancel shows, then clicks Cancel.
    QObject::connect(window.get(), &Tskyledgerkonvert::Getnewversionrequested, [&] {
        for (const char* name : {"Open2", "Download2", "Getnewversion", "ExportasSQL1", "Infomnu"}) {
            enabled.push_back(window->Menuentry(name)->isEnabled());
        }
        auto* cancel = window->findChild<QPushButton*>("Cancelbut");
        cancelshown = cancel->isVisible();
        cancel->click();
    });
    Trigger("&Help", "Get new &Version");

    // During the request, Open, Download, Get new Version and Export as SQL are disabled, while
    // Info is not. The single Cancel click emits one Canceltransferrequested. Afterwards Cancel is
    // hidden and the three transfer entries are enabled again.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_TRUE(cancelshown);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(window->findChild<QPushButton*>("Cancelbut")->isVisible());
    for (const char* name : {"Open2", "Download2", "Getnewversion"}) {
        EXPECT_TRUE(window->Menuentry(name)->isEnabled()) << name;
    }
}

TEST_F(Window, TheErrorListLandsInTheSettingsFolderByteForByte)
{
    // "usethis.ini" is 8-bit text, so the settings folder it names may hold Latin-1 bytes.
    const std::filesystem::path settings =
        std::filesystem::path(QFile::encodeName(root.path()).toStdString()) / "caf\xe9";
    // The folder name ends in the single byte \xe9, which is not valid UTF-8. create_directory
    // returns false if the folder already exists, so the folder is new.
    ASSERT_TRUE(std::filesystem::create_directory(settings));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    struct Removeonexit {
        std::filesystem::path folder;
        // Removes that folder at the end of the test body, ignoring errors.
        ~Removeonexit()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } const cleanup{settings};
    Foldersettings folders;
    folders.Settingsfolder = settings.string() + "/";
    // A window using that settings folder replaces the fixture's window, which the assignment
    // destroys.
    window = std::make_unique<Tskyledgerkonvert>(folders);
    window->show();

    // The first launch has a month no one knows: its date does not convert.
    std::string log = Readbytes(Samplefile);
    // "1961 Mar  7" has 11 characters (4 + 1 + 3 + 2 + 1), so the replace swaps exactly the date
    // for "1961 Xyz  7", which has the same length.
    const std::size_t date = log.find("1961 Mar  7");
    ASSERT_NE(date, std::string::npos);
    log.replace(date, 11, "1961 Xyz  7");
    const QString logfile = Path("out/baddate.txt");
    Writebytes(logfile, log);
    Openthroughmenu(logfile);

    // The bad date raises no box of its own. Only the count message comes, and the line goes into
    // errors.txt in that folder.
    ASSERT_EQ(script.Boxes().size(), 1u);
    const std::string errors = Readtextfile(settings / "errors.txt");
    EXPECT_NE(errors.find("1961 Xyz  7"), std::string::npos) << errors;
}

TEST_F(Window, HelpShowsTheFirstTopicOfTheHelpPage)
{
    // The help window's browser holds the help page, placed at the fragment "context100".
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
    // The Help entries only emit the window's signals; the spies count one of each.
    QSignalSpy info(window.get(), &Tskyledgerkonvert::Inforequested);
    QSignalSpy version(window.get(), &Tskyledgerkonvert::Getnewversionrequested);
    Trigger("&Help", "&Info");
    Trigger("&Help", "Get new &Version");
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(version.count(), 1);
}

TEST_F(Window, AFailingAboutCommandEndsInTheErrorReport)
{
    // An exception thrown by a slot connected to the signal is caught by the window and reported
    // in an error box. Its text ends with a full stop added by Errorreporttext.
    QObject::connect(window.get(), &Tskyledgerkonvert::Inforequested,
                     [] { throw std::runtime_error("no Info today"); });
    script.Thenokbox();
    Trigger("&Help", "&Info");
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, "no Info today.");
}

// The body and the title say what is loaded, in which dialect it will be written, and what was
// written last; a new load leaves nothing of the log before.
TEST_F(Window, TheBodyAndTitleTellTheLoadedLogItsCountsDialectAndLastExport)
{
    // find returning 0 means the first line starts with that text.
    EXPECT_EQ(window->Loginfo().value(0).toStdString().find("No launch log loaded"), 0u);
    Openthroughmenu(Samplefile);
    EXPECT_EQ(window->windowTitle(), "skyledger.txt - Skyledgerconverter V 1.0");
    // Four lines: the file; the counts of launches, payloads and lines with a bad date; the
    // dialect; and the last export.
    EXPECT_EQ(window->Loginfo(), QStringList({"File: " + Samplefile,
                                              "29 launches, 52 payloads, 1 line with a bad date",
                                              "SQL dialect: MySQL", "Last export: none since the load"}));

    Trigger("SQL", "PostgreSQL");
    EXPECT_EQ(window->Loginfo().value(2), "SQL dialect: PostgreSQL");
    const QString out = Path("out/sample.sql");
    Exportthroughmenu(out);
    EXPECT_EQ(window->Statustext(), "SQL Script " + out + " saved.");
    EXPECT_EQ(window->Loginfo().value(3), "Last export: PostgreSQL script " + out);

    // Another log: the export's message and the last export were about the one before.
    const QString broken = Openbrokenlog();
    // The new load clears the status text and the last export, and its counts line tells where the
    // load stopped.
    EXPECT_EQ(window->Statustext(), "");
    EXPECT_EQ(window->windowTitle(), "broken.txt - Skyledgerconverter V 1.0");
    EXPECT_EQ(window->Loginfo(), QStringList({"File: " + broken,
                                              "0 launches, 0 payloads, 0 lines with a bad date; the load stopped at line 3",
                                              "SQL dialect: PostgreSQL", "Last export: none since the load"}));
}

TEST_F(Window, RecentFilesOfferTheLastFiveLogsAndSurviveTheWindow)
{
    QStringList logs;
    // Six logs are opened one after another, and the list keeps five, newest first. After the six
    // it holds logs[5], logs[4], logs[3], logs[2], logs[1]. Opening logs[2] again moves it to the
    // front without a second entry, which gives the expected list.
    for (int i = 1; i <= 6; ++i) {
        logs << Path(QStringLiteral("out/log%1.txt").arg(i));
        ASSERT_TRUE(QFile::copy(Samplefile, logs.back()));
        Openthroughmenu(logs.back());
    }
    Openthroughmenu(logs[2]);  // opened again: first once more, not twice
    const QStringList expected{logs[2], logs[5], logs[4], logs[3], logs[1]};
    EXPECT_EQ(window->Places().Recentfiles(), expected);

    // The next window offers them in its menu, and opens the one chosen.
    script.Probestatus({});
    // The probe calls window->Statustext(), so it is cleared before the window is destroyed, and
    // it stays unset for the boxes below.
    window.reset();
    Foldersettings folders;
    // The new window reads the same settings folder, where the first window kept its recent files.
    folders.Settingsfolder = QFile::encodeName(Path("settings/")).toStdString();
    window = std::make_unique<Tskyledgerkonvert>(folders);
    window->show();
    QAction* recent = window->Menuentry(QStringLiteral("Recentfiles"));
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(recent->isEnabled());
    const QList<QAction*> entries = recent->menu()->actions();
    ASSERT_EQ(entries.size(), 5);
    // Entries read "&<n> <path>" with n counting from 1. Choosing entries[3], which is logs[3],
    // loads it and moves it to the front: logs[3], logs[2], logs[5], logs[4], logs[1].
    EXPECT_EQ(entries[0]->text(), "&1 " + logs[2]);
    EXPECT_EQ(entries[4]->text(), "&5 " + logs[1]);
    script.Thenokbox();
    entries[3]->trigger();
    ASSERT_TRUE(test::Waitforload(*window));
    EXPECT_EQ(window->Logfilename(), logs[3]);
    EXPECT_EQ(window->Places().Recentfiles().value(0), logs[3]);

    // A log that is gone is said and offered no more.
    ASSERT_TRUE(QFile::remove(logs[5]));
    // Entry 2 is now logs[5], whose file was just removed. Choosing it brings a Critical box, and
    // the entry leaves both the list and the menu, so four entries remain.
    script.Thenokbox();
    window->Menuentry(QStringLiteral("Recentfiles"))->menu()->actions().at(2)->trigger();
    ASSERT_FALSE(script.Boxes().empty());
    EXPECT_EQ(script.Boxes().back().icon, QMessageBox::Critical);
    EXPECT_FALSE(window->Places().Recentfiles().contains(logs[5]));
    EXPECT_EQ(window->Menuentry(QStringLiteral("Recentfiles"))->menu()->actions().size(), 4);
}

TEST_F(Window, TheNextWindowOpensWhereThisOneWasAndItsOpenDialogInTheLastFolder)
{
    QDir(root.path()).mkpath(QStringLiteral("logs"));
    const QString log = Path("logs/sample.txt");
    ASSERT_TRUE(QFile::copy(Samplefile, log));
    Openthroughmenu(log);
    // The geometry set here is what the next window must restore. It is read back after processing
    // events, so the compared value is the one the window really holds.
    window->setGeometry(40, 50, 500, 220);
    QApplication::processEvents();
    const QRect placed = window->geometry();
    // The window is closed and then destroyed. The next window, built on the same settings folder,
    // must open at the same geometry, with its open dialog in the folder of the last log.
    window->close();

    window.reset();
    Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(Path("settings/")).toStdString();
    window = std::make_unique<Tskyledgerkonvert>(folders);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->geometry(), placed);
    EXPECT_EQ(window->Opendialog1().directory().absolutePath(), QFileInfo(Path("logs")).absoluteFilePath());
}

// A launch log large enough that its read takes many pieces: `payloads` lines of one launch each.
QString Writelargelog(const QString& file, std::size_t payloads)
{
    // One published line of one launch, repeated `payloads` times after the titles and header
    // lines, each line ending in CRLF.
    const std::string line = test::Publishedline{"2000-A01", "2000 Feb 29", "0800", "2000-A01A", "Theta", "", "", "Aster",
                                           "A-3", "Northfield", "S", "R2"}.Text();
    std::string text = "#titles\r\n" + test::Publishedheader() + "\r\n";
    // The string is reserved once for the whole text, so the loop appends without regrowing it.
    text.reserve(text.size() + payloads * (line.size() + 2));
    for (std::size_t i = 0; i < payloads; ++i) {
        text.append(line).append("\r\n");
    }
    Writebytes(file, text);
    return file;
}

constexpr std::size_t Largepayloads = 200000;  // about 30 MB: some hundred milliseconds to read

class Reading : public Window {
protected:
    // The large log is written and the sample loaded first. Each test can then check that the 52
    // records of the earlier log stay while the large log is read, cancelled or replaced.
    void SetUp() override
    {
        Window::SetUp();
        large = Writelargelog(Path("out/large.txt"), Largepayloads);
        Openthroughmenu(Samplefile);  // the earlier log
        ASSERT_EQ(window->Store().size(), 52u);
    }

    // Throws instead of giving null, so a widget with no such name ends the test with that name in
    // the message.
    [[nodiscard]] QWidget& Child(const char* name) const
    {
        auto* child = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (child == nullptr) {
            throw std::logic_error(std::string("no ") + name);
        }
        return *child;
    }

    QString large;
};

TEST_F(Reading, ALargeLogIsReadOffTheEventLoopWithProgressAndSwappedInWhole)
{
    // What the event loop sees while the read runs: it keeps turning, and the store it shows is
    // always the earlier log whole.
    int ticks = 0;
    std::vector<std::size_t> sizesseen;
    QTimer watcher;
    // A 0 ms timer fires on every pass of the event loop. While the read runs, each pass counts a
    // tick and records the size of the store the window shows.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (window->Reading()) {
            ++ticks;
            sizesseen.push_back(window->Store().size());
        }
    });
    std::vector<int> progress;
    QObject::connect(window.get(), &Tskyledgerkonvert::Readprogress, window.get(),
                     [&](int percent) { progress.push_back(percent); });
    QSignalSpy ended(window.get(), &Tskyledgerkonvert::Loadended);
    watcher.start(0);
    script.Thenokbox();

    // Openlogfile returns while the worker reads. The store still holds the earlier 52 records,
    // progress and Cancel show, and the entries that start a load or an export are disabled.
    window->Openlogfile(large);
    ASSERT_TRUE(window->Reading()) << "the call returns while the worker reads";
    EXPECT_EQ(window->Store().size(), 52u);
    EXPECT_TRUE(Child("Readprogress").isVisibleTo(window.get()));
    EXPECT_TRUE(Child("Cancelbut").isVisibleTo(window.get()));
    for (const char* name : {"Open2", "Download2", "Recentfiles", "ExportasSQL1", "ExporttoDatabase1"}) {
        EXPECT_FALSE(window->Menuentry(QString::fromLatin1(name))->isEnabled()) << name << " while reading";
    }
    ASSERT_TRUE(test::Waitforload(*window));
    watcher.stop();

    // Ticks prove the event loop kept turning. Every size seen being 52 shows the new records
    // replace the old ones in one step. Progress never goes down and ends at 100, and Loadended
    // comes once.
    EXPECT_GT(ticks, 0) << "the event loop turned during the read";
    EXPECT_TRUE(std::all_of(sizesseen.begin(), sizesseen.end(), [](std::size_t size) { return size == 52; }))
        << "the store never shows a half-read log";
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(ended.count(), 1);

    EXPECT_EQ(window->Store().size(), Largepayloads);
    // The second box is the large log's count. The status stays empty, progress and Cancel are
    // hidden again, and the entries come back.
    ASSERT_EQ(script.Boxes().size(), 2u);
    EXPECT_EQ(script.Boxes()[1].text, QString::number(Largepayloads) + " Entrys (Payloads) were processed.");
    EXPECT_EQ(script.Boxes()[1].status, "") << "the status text stays as it was";
    EXPECT_EQ(window->Statustext(), "");
    EXPECT_FALSE(Child("Readprogress").isVisibleTo(window.get()));
    EXPECT_FALSE(Child("Cancelbut").isVisibleTo(window.get()));
    for (const char* name : {"Open2", "Download2", "Recentfiles", "ExportasSQL1", "ExporttoDatabase1"}) {
        EXPECT_TRUE(window->Menuentry(QString::fromLatin1(name))->isEnabled()) << name << " after the read";
    }
}

TEST_F(Reading, CancelLeavesTheEarlierLogLoadedWithoutAWord)
{
    const QStringList before = window->Loginfo();
    QSignalSpy ended(window.get(), &Tskyledgerkonvert::Loadended);
    window->Openlogfile(large);
    ASSERT_TRUE(window->Reading());
    // Cancel is clicked during the read. Loadended still comes once and no box follows. The
    // earlier log stays loaded, with its info, export and recent files unchanged.
    static_cast<QPushButton&>(Child("Cancelbut")).click();
    ASSERT_TRUE(test::Waitforload(*window));

    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(script.Boxes().size(), 1u) << "only the earlier log's count message";
    EXPECT_EQ(window->Store().size(), 52u);
    EXPECT_EQ(window->Logfilename(), Samplefile);
    EXPECT_EQ(window->Loginfo(), before);
    EXPECT_TRUE(Exportenabled());
    EXPECT_FALSE(window->Places().Recentfiles().contains(large));
    EXPECT_FALSE(Child("Readprogress").isVisibleTo(window.get()));
}

TEST_F(Reading, ALogOpenedDuringAReadIsReadAfterIt)
{
    script.Thenokbox().Thenokbox();
    // The second open comes while the first read runs and is read after it, so two count boxes
    // follow in that order and the sample ends up loaded. The wait lasts until both answers are
    // used and no read runs.
    window->Openlogfile(large);
    window->Openlogfile(Samplefile);
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.Done() && !window->Reading(); }, 60000));
    ASSERT_EQ(script.Boxes().size(), 3u);
    EXPECT_EQ(script.Boxes()[1].text, QString::number(Largepayloads) + " Entrys (Payloads) were processed.");
    EXPECT_EQ(script.Boxes()[2].text, "52 Entrys (Payloads) were processed.");
    EXPECT_EQ(window->Store().size(), 52u);
    EXPECT_EQ(window->Logfilename(), Samplefile);
}

TEST_F(Reading, ExportAsSqlWritesOffTheEventLoopAndItsCancelWritesNothing)
{
    script.Thenokbox();
    window->Openlogfile(large);
    ASSERT_TRUE(test::Waitforload(*window));
    ASSERT_EQ(window->Store().size(), Largepayloads);

    struct Exportcase {
        const char* name;
        bool cancel;
    };
    // Two exports of the 200000-record store: the first is cancelled while the worker writes, and
    // the second runs to its end. trigger returns while the worker writes, and Export as SQL and
    // Open stay disabled until the wait ends.
    for (const Exportcase c : {Exportcase{"cancelled", true}, Exportcase{"written", false}}) {
        const QString out = Path(QStringLiteral("out/%1.sql").arg(QString::fromLatin1(c.name)));
        const QString status = window->Statustext();
        script.Then([out](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, out); });
        QAction* exportsql = window->Menuentry(QStringLiteral("ExportasSQL1"));
        exportsql->trigger();
        ASSERT_TRUE(window->Writing()) << c.name << ": the call returns while the worker writes";
        EXPECT_FALSE(exportsql->isEnabled()) << c.name;
        EXPECT_FALSE(window->Menuentry(QStringLiteral("Open2"))->isEnabled()) << c.name;
        if (c.cancel) {
            static_cast<QPushButton&>(Child("Cancelbut")).click();
        }
        ASSERT_TRUE(test::Waitforload(*window)) << c.name;
        EXPECT_TRUE(exportsql->isEnabled()) << c.name;
        if (c.cancel) {
            // A cancelled export leaves no file and the status unchanged. A written one holds more
            // than 100 bytes per payload and shows the saved status text.
            EXPECT_FALSE(QFile::exists(out)) << c.name;
            EXPECT_EQ(window->Statustext(), status) << c.name;
        } else {
            EXPECT_GT(QFileInfo(out).size(), static_cast<qint64>(Largepayloads * 100)) << c.name;
            EXPECT_EQ(window->Statustext(), "SQL Script " + out + " saved.") << c.name;
        }
        // The patterns also catch scratch files beside the target, hidden ones included. There are
        // none after the cancel, and only the script itself after the write.
        EXPECT_TRUE(QDir(Path("out")).entryList({"*.sql*", ".*.sql*"}, QDir::Files | QDir::Hidden).size() ==
                    (c.cancel ? 0 : 1))
            << c.name << ": no scratch file stays";
    }
}

TEST_F(Reading, ClosingTheWindowDuringAReadEndsItWithoutAMessage)
{
    // The probe reads window->Statustext(), so it is cleared before the window is destroyed below.
    script.Probestatus({});
    window->Openlogfile(large);
    ASSERT_TRUE(window->Reading());
    // close stops the worker and waits for it, so Reading is false right after and the store still
    // holds the earlier 52 records.
    window->close();
    EXPECT_FALSE(window->Reading()) << "the worker was stopped and waited for";
    EXPECT_EQ(window->Store().size(), 52u);
    window.reset();
    // Events the worker sent before it stopped are processed with no window to receive them, and
    // no box comes.
    QTest::qWait(20);  // the worker's end, already on its way, finds nobody
    EXPECT_EQ(script.Boxes().size(), 1u);

    // Destroyed without closing, too.
    Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(Path("settings/")).toStdString();
    // The same again, but destroying the window without closing it first.
    window = std::make_unique<Tskyledgerkonvert>(folders);
    window->Openlogfile(large);
    ASSERT_TRUE(window->Reading());
    window.reset();
    QTest::qWait(20);
    EXPECT_EQ(script.Boxes().size(), 1u);
}

TEST(Errorreporttext, AddsAFullStopUnlessThereIsOne)
{
    // A full stop is added unless the text already ends in one; an empty text becomes ".".
    EXPECT_EQ(Errorreporttext("Connection refused"), "Connection refused.");
    EXPECT_EQ(Errorreporttext("line 3: too short."), "line 3: too short.");
    EXPECT_EQ(Errorreporttext(""), ".");
}

// ---- Download ----

class Download : public Window {
protected:
    void SetUp() override
    {
        // The log path answers with a cookie and the LF sample, sent slowly. "/moved" answers with
        // a 301 to that path.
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
        // httplib calls the provider with the number of bytes sent so far. Each call waits 20 ms
        // and writes up to 2048 bytes, and done() ends the body. A 5000-byte body goes out as
        // 2048, 2048 and 904 bytes.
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
    // The first pair is the status text and colour at the start. A 1 ms timer then appends each
    // change it sees.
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
            // The save dialog comes once the whole body is read. At that point the status shows
            // the body's byte count in green, and the dialog proposes skyledger.txt in the
            // documents folder.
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

    // The saved file has CRLF line ends and a final CRLF, and it is the log the window loads.
    EXPECT_EQ(Readbytes(saved), Withcrlf(body));
    EXPECT_EQ(window->Logfilename(), saved);
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_TRUE(script.Boxes()[0].text.endsWith(" Entrys (Payloads) were processed."));
    // The count box comes while the status still shows the byte count. After it, the status reads
    // "loading finished !" in the button colour.
    EXPECT_EQ(script.Boxes()[0].status, QString::number(body.size()) + " Bytes read")
        << "the count box comes while the status holds the byte count";
    EXPECT_EQ(window->Statustext(), "loading finished !");
    EXPECT_EQ(window->Statuscolour(), QApplication::palette().color(QPalette::Button));
    EXPECT_TRUE(Exportenabled());

    watcher.stop();
    if (seen.back().first != window->Statustext()) {
        seen.emplace_back(window->Statustext(), window->Statuscolour());
    }
    // There must be at least the start, the waiting text, one count and the end. The loop walks
    // the entries between the waiting text and the last one. Each is a count in green, larger than
    // the one before, and the last count equals the body's size.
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
    // The open dialog now proposes the saved file, and the export dialog the same base name with
    // .sql. Accepting writes the MySQL script of the saved file.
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
    // Before any URL is confirmed, the prompt offers a default. Its field takes at most 255
    // characters, starts with the whole text selected, and is wide enough to show it. Making the
    // prompt 200 pixels wider widens the field by at least 150.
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
        // Wide enough for the offered URL, and wider when the prompt is made wider.
        EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance(prompt->textValue()));
        const int before = edit->width();
        prompt->resize(prompt->width() + 200, prompt->height());
        QApplication::processEvents();
        EXPECT_GE(edit->width(), before + 150) << "the field grows with the prompt";
        // An empty URL is confirmed. An "Invalid URL" box follows, and the next prompt offers the
        // empty text, which Downloadurl also holds afterwards.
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
    // Closedport gives a port nothing listens on, so the connection is refused.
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
    // Each failure shows one Critical box with the status line or error plus a full stop, and no
    // save dialog. Downloadurl keeps the failed URL.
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
    // The 301 is reported, not followed: the log path is never requested.
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.path, "/space/log/skyledger.txt") << "a redirect was followed";
    }
}

TEST_F(Download, SendsTheFixedHeadersAndItsCookiesBack)
{
    // Two downloads, each with its save dialog closed. Both requests use HTTP/1.1 with the same
    // Accept and User-Agent. The first sends no cookie; the second sends back the cookie the first
    // response set.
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
    // Closing the prompt sends no request and leaves even the status text as it was.
    script.Then([](QWidget* prompt) { Modalanswerer::Close(prompt); });
    Trigger("&File", "&Download File...");
    EXPECT_EQ(window->Statustext(), "");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Download, CancelInTheSaveDialogSavesAndLoadsNothing)
{
    // The body is read but the save dialog is closed. The status ends as finished, nothing is
    // loaded, and the proposed file in Documents is not written.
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
    // The folder is removed after the name is chosen, so the save fails. One box names the file,
    // and nothing is loaded.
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
    // The loop leaves `cut` just past the tenth LF, so `kept` is the first ten lines without that
    // LF. The body becomes those lines, the LF, a NUL and more text. The saved file ends at the
    // NUL, and the box counts only the payloads of those ten lines.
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

// The window and the command line read the same downloaded bytes into the same records: a NUL, a
// lone CR, a quote, Latin-1 bytes and a last line without a break, served to both.
TEST_F(Download, TheCommandLineMakesTheSameScriptOfTheSameBytes)
{
    std::string hostile = Samplewithlf();
    // `second` is the position just past the third LF, the start of the fourth line, where a lone
    // CR is inserted. "Kestrel" becomes a name with a quote and the byte \xe9. The text then loses
    // its last character and gets a NUL followed by a line.
    const std::size_t second = hostile.find('\n', hostile.find('\n', hostile.find('\n') + 1) + 1) + 1;
    hostile.replace(hostile.find("Kestrel"), 7, "K'str\xe9l");
    hostile.insert(second, "\r");
    body = hostile.substr(0, hostile.size() - 1) + std::string(1, '\0') + "dropped after the NUL\n";

    const QString saved = Path("out/agree.txt");
    Confirmurl(Logurl())
        .Then([&](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, saved); })
        .Thenokbox();
    Trigger("&File", "&Download File...");
    ASSERT_TRUE(Exportenabled());
    Exportthroughmenu(Path("out/window.sql"));

    // The command line fetches the same URL and must write the same bytes as the window's export.
    // The text after the NUL appears in neither.
    QProcess cli;
    cli.start(QStringLiteral(SKYLEDGER_BINARY_DIR "/cli/skyledger2sql-cli"),
              {"--quiet", "--errors", Path("out/cli-errors.txt"), "-o", Path("out/cli.sql"), Logurl()});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const std::string script = Readbytes(Path("out/window.sql"));
    EXPECT_FALSE(script.empty());
    EXPECT_EQ(Readbytes(Path("out/cli.sql")), script);
    EXPECT_EQ(script.find("dropped"), std::string::npos);
}

// The store and the dialogs as a failed or cancelled download must leave them.
struct Windowstate {
    QString logfilename;
    std::size_t records;
    bool exportenabled;
    QString documents;  // the files in the documents folder

    // Defaulted, so two states are equal when all four fields are equal.
    bool operator==(const Windowstate&) const = default;
};

TEST_F(Download, AServerThatSendsNothingTimesOutAndChangesNothing)
{
    Openthroughmenu(Samplefile);
    const auto state = [this] {
        return Windowstate{window->Logfilename(), window->Store().size(), Exportenabled(),
                           QDir(Path("Documents")).entryList(QDir::Files).join(',')};
    };
    const Windowstate before = state();
    test::Silentserver silent;
    const QString url = QString::fromStdString(silent.url("/space/log/skyledger.txt"));
    // The server answers nothing, and with the idle timeout at 300 ms the transfer fails. The
    // message gives the time as 0.3 seconds.
    window->Load().Setidletimeout(std::chrono::milliseconds(300));

    Confirmurl(url).Thenokbox();
    Trigger("&File", "&Download File...");

    ASSERT_EQ(script.Boxes().size(), 2u);
    EXPECT_EQ(script.Boxes()[1].text,
              "The transfer of " + url + " timed out: nothing was received for 0.3 seconds.");
    EXPECT_EQ(script.Boxes()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Boxes()[1].status, "loading finished !");
    // The log, the record count, the export state and the Documents files are all as they were
    // before the download.
    EXPECT_TRUE(state() == before);
}

TEST_F(Download, CancelEndsTheTransferWithoutAFileOrAMessage)
{
    Openthroughmenu(Samplefile);
    const std::size_t records = window->Store().size();
    test::Silentserver silent;
    // Cancel is clicked as soon as it shows; what the menu offers at that moment is kept.
    std::vector<bool> enabled;
    QString status;
    QTimer clicker;
    // Runs every 10 ms. The first time Cancel shows, it keeps the enabled states of five entries
    // and the status text, then clicks Cancel. The `enabled.empty()` check makes this happen only
    // once.
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* cancel = window->findChild<QPushButton*>("Cancelbut");
        if (cancel == nullptr || !cancel->isVisible() || !enabled.empty()) {
            return;
        }
        for (const char* name : {"Open2", "Download2", "Getnewversion", "ExportasSQL1", "Infomnu"}) {
            enabled.push_back(window->Menuentry(name)->isEnabled());
        }
        status = window->Statustext();
        cancel->click();
    });
    clicker.start(10);

    // Only the prompt is answered, because the cancelled transfer shows no save dialog.
    Confirmurl(QString::fromStdString(silent.url("/space/log/skyledger.txt")));
    Trigger("&File", "&Download File...");
    clicker.stop();

    // During the download, Open, Download and Get new Version are disabled, while Export as SQL
    // and Info stay enabled. After the cancel there is no box and no file, the earlier log stays
    // loaded, and the status reads "loading finished !".
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(status, "loading.... Please wait !");
    EXPECT_EQ(script.Boxes().size(), 1u) << "only the count box of the open";
    EXPECT_EQ(window->Statustext(), "loading finished !");
    EXPECT_EQ(window->Logfilename(), Samplefile);
    EXPECT_EQ(window->Store().size(), records);
    EXPECT_TRUE(QDir(Path("Documents")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(window->findChild<QPushButton*>("Cancelbut")->isVisible());
    for (const char* name : {"Open2", "Download2", "Getnewversion"}) {
        EXPECT_TRUE(window->Menuentry(name)->isEnabled()) << name;
    }
}

TEST_F(Download, TheTransferCommandsComeBackAfterEveryEnding)
{
    // A finished transfer, and one that failed.
    Confirmurl(Logurl()).Then([](QWidget* dialog) { Modalanswerer::Close(dialog); });
    // A download whose save dialog is closed, then one that fails with a 404. After both, the
    // three transfer entries are enabled and Cancel is hidden.
    Trigger("&File", "&Download File...");
    Confirmurl(QString::fromStdString(server.url("/missing"))).Thenokbox();
    Trigger("&File", "&Download File...");
    for (const char* name : {"Open2", "Download2", "Getnewversion"}) {
        EXPECT_TRUE(window->Menuentry(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(window->findChild<QPushButton*>("Cancelbut")->isVisible());
}

} // namespace
} // namespace skyledger
