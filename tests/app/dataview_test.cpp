// The data window beside the main window: opened from the View menu, by a file given at start or
// dropped on either window; following every load; its filter, status line, bad-date list and
// chart files. Dialogs and message boxes are answered by a timer.
#include "app/dataview.h"
#include "app/skyledgerkonvert.h"
#include "common/textfile.h"
#include "tests/support/launchlines.h"
#include "loadwait.h"
#include "modalscript.h"
#include "qtprint.h"

#include <QAction>
#include <QApplication>
#include <QBarSet>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <iostream>

namespace skyledger {
namespace {

using test::Modalanswerer;
using test::Publishedline;

// The sample log; the tests rely on its contents: 29 launches, 52 payloads, years 1961 to 2024,
// and one line with a bad date.
const QString Samplefile = QStringLiteral(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt");

// A launch log whose header has too few markers for the success flag: the reader stops at its
// first data line, after "Wrong File Format !".
constexpr std::string_view Brokenlog = "#     #     #\r\n#     #     #\r\nA1    1961 Mar  7\r\n";

// An ASSERT here only ends this helper; the calling test goes on.
void Writebytes(const QString& file, std::string_view bytes)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Counts the records for which Startslaunch is true, which is the number of launches in the store;
// the sample gives 29.
std::size_t Launchesin(const Launchstore& store)
{
    std::size_t launches = 0;
    for (std::size_t record = 0; record < store.size(); ++record) {
        launches += store.Startslaunch(record) ? 1 : 0;
    }
    return launches;
}

class Dataview : public ::testing::Test {
protected:
    // Every setting and document goes under the temporary root; errors.txt is later read from
    // settings/, where the documents folder points.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("settings"));
        QDir(root.path()).mkpath(QStringLiteral("out"));
        Foldersettings folders;
        folders.Settingsfolder = QFile::encodeName(Path("settings/")).toStdString();
        folders.Documentsfolder = QFile::encodeName(Path("settings/")).toStdString();
        // The main window is shown as a user would see it, so visibility and geometry checks mean
        // something.
        window = std::make_unique<Tskyledgerkonvert>(folders);
        launchdata = std::make_unique<Launchdatacommands>(*window);
        window->show();
    }

    // Every queued answer must have been used, and any dialog the script did not expect fails the
    // test; the texts of all message boxes are printed only when the test has failed.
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

    // Opens `file` through "&Open File..." and confirms the count message.
    void Openthroughmenu(const QString& file)
    {
        script.Then([file](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, file); }).Thenokbox();
        window->Menuentry(QStringLiteral("Open2"))->trigger();
        // The load may go on after trigger() returns; the checks that follow need it finished.
        ASSERT_TRUE(test::Waitforload(*window));
    }

    // Throws instead of returning null, so a missing window ends the test with a message rather
    // than a crash.
    [[nodiscard]] Tdataview& View() const
    {
        Tdataview* view = launchdata->Dataview();
        if (view == nullptr) {
            throw std::logic_error("the data window was never shown");
        }
        return *view;
    }

    // Finds a child of the data window by object name, throwing when there is none.
    template <typename Widget>
    [[nodiscard]] Widget& Child(const char* name) const
    {
        auto* child = View().findChild<Widget*>(QString::fromLatin1(name));
        if (child == nullptr) {
            throw std::logic_error(std::string("no ") + name + " in the data window");
        }
        return *child;
    }

    // Rows of the launch model, which counts only the launches the filter lets through.
    [[nodiscard]] int Rows() const { return View().Launches().rowCount(); }

    // Members are destroyed in reverse: launchdata, which holds a reference to the window, goes
    // first, and the temporary folder goes last, after everything that wrote into it.
    QTemporaryDir root;
    test::Modalscript script;
    std::unique_ptr<Tskyledgerkonvert> window;
    std::unique_ptr<Launchdatacommands> launchdata;
};

TEST_F(Dataview, LaunchDataShowsOneDataWindowMadeAtFirstUse)
{
    QAction* entry = window->Menuentry(QStringLiteral("Launchdata1"));
    ASSERT_NE(entry, nullptr);
    // The data window does not exist until its menu entry is first used.
    EXPECT_EQ(launchdata->Dataview(), nullptr) << "made when first asked for";
    entry->trigger();
    ASSERT_NE(launchdata->Dataview(), nullptr);
    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(View().windowTitle(), "Launch Data");
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(View().Statustext().startsWith("No launch log loaded")) << View().Statustext().toStdString();
    EXPECT_FALSE(View().Baddatebutton().isEnabled());

    // Closing only hides it: the next trigger brings back the same object, not a new one.
    Tdataview* first = &View();
    View().close();
    entry->trigger();
    EXPECT_EQ(&View(), first) << "the same window comes back";
    EXPECT_TRUE(View().isVisible());
}

TEST_F(Dataview, FollowsEveryLoadIncludingOneThatStops)
{
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    Openthroughmenu(Samplefile);
    const std::size_t launches = Launchesin(window->Store());
    ASSERT_EQ(launches, 29u);
    EXPECT_EQ(Rows(), 29);
    EXPECT_EQ(View().windowTitle(), "Launch Data - skyledger.txt");
    EXPECT_EQ(View().Statustext(), "skyledger.txt: 29 launches, 52 payloads");
    EXPECT_EQ(View().Baddatebutton().text(), "1 line with a bad date");
    EXPECT_TRUE(View().Baddatebutton().isEnabled());
    // After a load the first launch is chosen, so the payload table shows that launch's records.
    EXPECT_EQ(View().Payloads().rowCount(), static_cast<int>(View().Launches().Records(0).size()))
        << "the first launch is chosen";
    double charted = 0;
    // 28 of the 29 launches are charted; the one with the bad date has no year.
    for (const Yearcount& bar : View().Chart().Bars()) {
        charted += static_cast<double>(bar.launches());
    }
    EXPECT_EQ(charted, 28.0) << "every launch with a date";

    // The broken log: the reader's messages come in their order, with the data window open.
    const QString broken = Path("out/broken.txt");
    Writebytes(broken, Brokenlog);
    // The file dialog, then three message boxes for the broken log: the format message, the count
    // and the stop reason.
    script.Then([broken](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, broken); })
        .Thenokbox()
        .Thenokbox()
        .Thenokbox();
    window->Menuentry(QStringLiteral("Open2"))->trigger();
    ASSERT_TRUE(test::Waitforload(*window));
    // Boxes collects every box of the test: index 0 is the count message of the first load, 1 to 3
    // are the broken log's.
    ASSERT_EQ(script.Boxes().size(), 4u);
    EXPECT_EQ(script.Boxes()[1].text, "Wrong File Format !");
    EXPECT_EQ(script.Boxes()[2].text, "0 Entrys (Payloads) were processed.");
    EXPECT_TRUE(script.Boxes()[3].text.contains("line 3")) << script.Boxes()[3].text.toStdString();

    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(View().Payloads().rowCount(), 0);
    EXPECT_TRUE(View().Chart().Bars().empty());
    // The status line carries both the format problem and the reason the load stopped.
    EXPECT_EQ(View().Statustext(),
              "broken.txt: 0 launches, 0 payloads; no header line with 11 column markers (Wrong File Format !); "
              "the load stopped: line 3: the success flag has no column (the header line has fewer than 10 markers)");
}

TEST_F(Dataview, AFileGivenAtStartOpensWithItsMessagesThenShowsItsData)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].text, "52 Entrys (Payloads) were processed.");
    EXPECT_EQ(window->Logfilename(), Samplefile);
    EXPECT_TRUE(window->Menuentry(QStringLiteral("ExportasSQL1"))->isEnabled());
    ASSERT_NE(launchdata->Dataview(), nullptr);
    EXPECT_TRUE(View().isVisible());
    // Made after the load, it shows that load whole.
    EXPECT_EQ(Rows(), 29);
    EXPECT_EQ(View().Statustext(), "skyledger.txt: 29 launches, 52 payloads");
    // 2024 − 1961 + 1 = 64: one bar for each year of the range, though only 28 launches have a
    // date.
    EXPECT_EQ(View().Chart().Bars().size(), 64u) << "1961 to 2024";
    EXPECT_EQ(Child<QLabel>("Shown").text(), "Showing 29 of 29 launches");
    EXPECT_EQ(View().Payloads().rowCount(), 1) << "the first launch is chosen";
}

// A relative name must be made absolute against the current folder at the call, not later.
TEST_F(Dataview, AFileGivenAtStartByARelativeNameKeepsItsFullName)
{
    ASSERT_TRUE(QFile::copy(Samplefile, Path("out/log.txt")));
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path("out")));
    script.Thenokbox();
    launchdata->Openandshow(QStringLiteral("log.txt"));
    ASSERT_TRUE(test::Waitforload(*window));
    // Restored only after the load is over, so the load sees out/ as the current folder.
    QDir::setCurrent(here);
    EXPECT_EQ(window->Logfilename(), QFileInfo(Path("out/log.txt")).absoluteFilePath());
    EXPECT_EQ(Rows(), 29);
}

// The read fails before any data: a critical box, no log name, export stays disabled, and the data
// window still opens, empty.
TEST_F(Dataview, AMissingFileGivenAtStartIsReportedAndLoadsNothing)
{
    script.Thenokbox();
    const QString missing = Path("out/missing.txt");
    launchdata->Openandshow(missing);
    ASSERT_TRUE(test::Waitforload(*window));
    ASSERT_EQ(script.Boxes().size(), 1u);
    EXPECT_EQ(script.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Boxes()[0].text, "Cannot read file " + missing + ": No such file or directory.");
    EXPECT_EQ(window->Logfilename(), "");
    EXPECT_FALSE(window->Menuentry(QStringLiteral("ExportasSQL1"))->isEnabled());
    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(Rows(), 0);
}

// Drags `urls` over `target` and drops them; true when both the drag and the drop were taken.
bool Draganddrop(QWidget& target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    // The drop is sent only if the enter event was accepted, as a real drag would behave.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

TEST_F(Dataview, AFileDroppedOnEitherWindowOpensAndShowsItsData)
{
    // On the main window, before the data window exists.
    script.Thenokbox();
    ASSERT_TRUE(Draganddrop(*window, {QUrl::fromLocalFile(Samplefile)}));
    // The data window is awaited for up to 5000 ms rather than checked at once after the drop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return launchdata->Dataview() != nullptr; }, 5000));
    EXPECT_EQ(script.Boxes().size(), 1u) << "the count message";
    EXPECT_EQ(window->Logfilename(), Samplefile);
    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(Rows(), 29);

    // On the data window.
    const QString other = Path("out/broken.txt");
    Writebytes(other, Brokenlog);
    // Three boxes for the broken log, as when it is opened through the menu.
    script.Thenokbox().Thenokbox().Thenokbox();
    ASSERT_TRUE(Draganddrop(View(), {QUrl::fromLocalFile(other)}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return script.Done(); }, 5000));
    EXPECT_EQ(window->Logfilename(), other);
    EXPECT_EQ(Rows(), 0);

    // Anything but a local file is not taken.
    EXPECT_FALSE(Draganddrop(*window, {QUrl(QStringLiteral("http://127.0.0.1/skyledger.txt"))}));
    EXPECT_FALSE(Draganddrop(View(), {}));
    // Gives any queued work from the refused drags a chance to run before the log name is checked
    // as unchanged.
    QTest::qWait(50);
    EXPECT_EQ(window->Logfilename(), other);
}

TEST_F(Dataview, StaysUsableDuringAnExportToADatabaseAndADroppedLogWaitsForItsEnd)
{
    Openthroughmenu(Samplefile);
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    const QString other = Path("out/broken.txt");
    Writebytes(other, Brokenlog);
    bool seen = false;
    // The export dialog runs modally inside trigger(), so every check on the data window during
    // the export happens in this answer.
    script
        .Then([&](QWidget* dialog) {
            seen = true;
            EXPECT_EQ(dialog->objectName(), "Exportdialog");
            // Over the main window only, not over the whole program.
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            EXPECT_EQ(dialog->parentWidget(), window.get());
            // A log dropped on the data window meanwhile is taken, and read once the export is
            // over: the export reads the store.
            EXPECT_TRUE(Draganddrop(View(), {QUrl::fromLocalFile(other)}));
            QTest::qWait(50);
            EXPECT_FALSE(window->Reading());
            EXPECT_EQ(window->Logfilename(), Samplefile);
            EXPECT_EQ(Rows(), 29);
            Modalanswerer::Close(dialog);
        })
        .Thenokbox()
        .Thenokbox()
        .Thenokbox();
    window->Menuentry(QStringLiteral("ExporttoDatabase1"))->trigger();
    EXPECT_TRUE(seen);
    // The export and the postponed load can take time; both the script and the reading must
    // finish.
    ASSERT_TRUE(QTest::qWaitFor([this] { return script.Done() && !window->Reading(); }, 60000));
    EXPECT_EQ(window->Logfilename(), other);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(Dataview, TheBadDateCountOpensTheLinesErrorsTxtHolds)
{
    // bad1 has 30 February and bad2 an unknown month, while good has 29 February 2000, a valid
    // leap day.
    const std::string bad1 = Publishedline{"1999-A01", "1999 Feb 30", "0800", "1999-A01A", "Delta", "", "", "Aster",
                                           "A-1", "Northfield", "F", "R2"}.Text();
    const std::string bad2 = Publishedline{"1999-A02", "1999 Xyz 1", "0800", "1999-A02A", "Eta", "", "", "Aster",
                                           "A-2", "Northfield", "S", "R2"}.Text();
    const std::string good = Publishedline{"2000-A01", "2000 Feb 29", "0800", "2000-A01A", "Theta", "", "", "Aster",
                                           "A-3", "Northfield", "S", "R2"}.Text();
    const QString log = Path("out/bad.txt");
    Writebytes(log, test::Linelist({"#titles", test::Publishedheader(), bad1, good, bad2}).Text());
    script.Thenokbox();
    launchdata->Openandshow(log);
    ASSERT_TRUE(test::Waitforload(*window));
    ASSERT_EQ(Rows(), 3);
    EXPECT_EQ(View().Baddatebutton().text(), "2 lines with a bad date");
    // In the table, those dates show as the log gave them.
    EXPECT_EQ(View().Launches().index(0, Launchtablemodel::Date).data().toString(), "1999 Feb 30");
    EXPECT_EQ(View().Launches().index(1, Launchtablemodel::Date).data().toString(), "2000.02.29");
    EXPECT_EQ(View().Launches().index(2, Launchtablemodel::Date).data().toString(), "1999 Xyz 1");

    View().Baddatebutton().click();
    ASSERT_NE(View().Baddatelist(), nullptr);
    EXPECT_TRUE(View().Baddatelist()->isVisible());
    EXPECT_FALSE(View().Baddatelist()->isModal());
    auto* lines = View().Baddatelist()->findChild<QTableWidget*>(QStringLiteral("Baddatelines"));
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->rowCount(), 2);
    EXPECT_EQ(lines->item(0, 0)->text(), "3");
    EXPECT_EQ(lines->item(0, 1)->text(), QString::fromStdString(bad1));
    EXPECT_EQ(lines->item(1, 0)->text(), "5");
    EXPECT_EQ(lines->item(1, 1)->text(), QString::fromStdString(bad2));
    // errors.txt in the settings folder holds each bad line whole, each ending with CR LF.
    EXPECT_EQ(Readtextfile(QFile::encodeName(Path("settings/errors.txt")).toStdString()), bad1 + "\r\n" + bad2 + "\r\n");

    // Whole lines: the text column is as wide as the longest line, not cut with an ellipsis.
    EXPECT_EQ(lines->textElideMode(), Qt::ElideNone);
    EXPECT_GE(lines->columnWidth(1), lines->fontMetrics().horizontalAdvance(QString::fromStdString(bad1)));
    // Ctrl+C copies the chosen lines as the log holds them.
    lines->selectAll();
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    // The clipboard gets the lines ending with a bare line feed, not CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), bad1 + "\n" + bad2 + "\n");

    // An open list follows the next load.
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    // The list stays open and refills: the sample has one bad line.
    EXPECT_EQ(lines->rowCount(), 1);
}

TEST_F(Dataview, TheChosenLaunchStaysThroughSortAndFilter)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    auto& table = Child<QTableView>("Launchtable");
    int busiest = -1;
    for (int row = 0; row < Rows(); ++row) {
        // The row of 2013-A01 is searched for instead of assumed; the test expects it to have 7
        // payloads.
        if (View().Launches().index(row, Launchtablemodel::Id).data().toString() == "2013-A01") {
            busiest = row;
        }
    }
    ASSERT_GE(busiest, 0);
    View().Selectlaunch(busiest);
    EXPECT_EQ(View().Payloads().rowCount(), 7);

    // Sorting through the header must keep the same launch current and its payloads shown, though
    // its row moves.
    table.horizontalHeader()->setSortIndicator(Launchtablemodel::Date, Qt::DescendingOrder);
    EXPECT_EQ(View().Launches().Sortcolumn(), Launchtablemodel::Date);
    EXPECT_EQ(View().Launches().index(0, Launchtablemodel::Id).data().toString(), "2024-A01");
    const QModelIndex current = table.currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(View().Launches().index(current.row(), Launchtablemodel::Id).data().toString(), "2013-A01");
    EXPECT_EQ(View().Payloads().rowCount(), 7);

    auto& filter = Child<QLineEdit>("Filtertext");
    filter.setText(QStringLiteral("kestrel"));
    // Return applies the filter at once.
    QTest::keyClick(&filter, Qt::Key_Return);
    EXPECT_EQ(View().Launches().Filter().text, "kestrel");
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(table.verticalHeader()->count(), 2) << "the view has the new number of rows";
    // When the chosen launch is filtered out, nothing is current and the payload table empties.
    EXPECT_FALSE(table.currentIndex().isValid()) << "the chosen launch is filtered out";
    EXPECT_EQ(View().Payloads().rowCount(), 0);
    EXPECT_EQ(Child<QLabel>("Shown").text(), "Showing 2 of 29 launches");
    // Successes plus failures in the chart equal the 2 launches the filter leaves.
    EXPECT_EQ(View().Chart().Successes().sum() + View().Chart().Failures().sum(), 2.0) << "the chart follows";

    // The filter applies by itself a moment after typing stops.
    filter.setText(QString());
    // Without Return or Applyfilter the filter still applies after a pause; up to 5000 ms is
    // allowed.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Rows() == 29; }, 5000));
}

TEST_F(Dataview, TheYearRangeFiltersOnceItIsNarrowerThanTheLog)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    auto& from = Child<QSpinBox>("Yearfrom");
    auto& to = Child<QSpinBox>("Yearto");
    // The spin boxes start at, and are bounded by, the first and last year of the loaded log.
    EXPECT_EQ(from.value(), 1961);
    EXPECT_EQ(to.value(), 2024);
    EXPECT_EQ(from.minimum(), 1961);
    EXPECT_EQ(to.maximum(), 2024);

    from.setValue(2010);
    View().Applyfilter();
    EXPECT_EQ(View().Launches().Filter().years, (Yearrange{2010, 2024}));
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_GE(View().Launches().Year(row), 2010);
    }
    EXPECT_EQ(View().Chart().Bars().front().year, 2010);

    // Setting the last year below the first pulls the first year down with it.
    to.setValue(2005);
    EXPECT_EQ(from.value(), 2005) << "the first year follows the last down";
    from.setValue(1961);
    to.setValue(2024);
    View().Applyfilter();
    // A range covering the whole log is no year filter at all, so the undated launch is shown too:
    // 29 rows, not 28.
    EXPECT_EQ(View().Launches().Filter().years, std::nullopt) << "the whole log: launches without a date too";
    EXPECT_EQ(Rows(), 29);
}

// One save through the file dialog: the typed name, the file type picked, the file expected on
// disk and whether it must be SVG.
struct Chartfilecase {
    const char* name;
    const char* typed;      // the name typed into the dialog
    int filter;             // the file type chosen in the dialog
    const char* written;    // the file that is written
    bool svg;
};

// Combines the fixture with the case parameter, so each case gets its own windows and folder.
class Savechart : public Dataview, public ::testing::WithParamInterface<Chartfilecase> {};

TEST_P(Savechart, WritesAPictureThatReadsBack)
{
    const Chartfilecase& c = GetParam();
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    const QString typed = Path(QString::fromLatin1(c.typed));
    script.Then([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Save Chart As");
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        // Each Down press moves one file type on; index 0 is PNG and 1 is SVG in these cases.
        for (int step = 0; step < c.filter; ++step) {
            QTest::keyClick(types, Qt::Key_Down);  // as a user picks the file type
        }
        EXPECT_EQ(types->currentIndex(), c.filter);
        Modalanswerer::Acceptfile(dialog, typed);
    });
    // The dialog runs modally inside click(), and the chart tab must come to the front.
    Child<QPushButton>("Savechart").click();
    EXPECT_TRUE(Child<Launchchart>("Launchchart").isVisible()) << "the chart tab is shown";

    const QString written = Path(QString::fromLatin1(c.written));
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << written.toStdString();
    const QByteArray bytes = file.readAll();
    // SVG must parse as XML, load as a picture and have the chart's size as its view box; PNG must
    // have the chart's size times the device pixel ratio.
    if (c.svg) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            xml.readNext();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        QSvgRenderer svg(bytes);
        EXPECT_TRUE(svg.isValid());
        EXPECT_EQ(svg.viewBox().size(), View().Chart().size());
    } else {
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes, "PNG"));
        EXPECT_EQ(image.size(), View().Chart().size() * View().Chart().devicePixelRatio());
    }
    // Only the final file may be in out/.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList({QFileInfo(written).fileName()}))
        << "no temporary file is left";
}

// The type is added only when the typed name has no extension: "out/chart" with SVG becomes
// out/chart.svg, while "out/Chart.PNG" stays PNG though SVG was picked, so the typed extension
// wins in any case of letters.
INSTANTIATE_TEST_SUITE_P(
    Types, Savechart,
    ::testing::Values(Chartfilecase{"Png", "out/chart.png", 0, "out/chart.png", false},
                      Chartfilecase{"Svg", "out/chart.svg", 1, "out/chart.svg", true},
                      Chartfilecase{"SvgTypeWithoutExtension", "out/chart", 1, "out/chart.svg", true},
                      Chartfilecase{"ExtensionBeforeType", "out/Chart.PNG", 1, "out/Chart.PNG", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dataview, SaveChartRefusesOtherTypesAndAsksBeforeReplacing)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    auto& save = Child<QPushButton>("Savechart");

    const QString jpeg = Path("out/chart.jpg");
    // Boxes index 0 is the count message of the load, so the refusal is index 1.
    script.Then([jpeg](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, jpeg); }).Thenokbox();
    save.click();
    ASSERT_EQ(script.Boxes().size(), 2u);
    EXPECT_EQ(script.Boxes()[1].icon, QMessageBox::Critical);
    EXPECT_EQ(script.Boxes()[1].text, "Cannot save the chart as " + jpeg + ": the name must end in .png or .svg.");
    EXPECT_FALSE(QFile::exists(jpeg));

    const QString png = Path("out/chart.png");
    // A file already there forces the question whether to replace it.
    Writebytes(png, "earlier");
    // "No" goes back to the file dialog, which is then cancelled.
    script.Then([png](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, png); }).Then([](QWidget* box) {
        Modalanswerer::Click(QStringLiteral("&No"))(box);
        QTimer::singleShot(0, [] { Modalanswerer::Close(QApplication::activeModalWidget()); });
    });
    save.click();
    EXPECT_EQ(Readtextfile(QFile::encodeName(png).toStdString()), "earlier") << "kept when not confirmed";
    script.Then([png](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, png); })
        .Then(Modalanswerer::Click(QStringLiteral("&Yes")));
    save.click();
    QImage image;
    EXPECT_TRUE(image.load(png, "PNG")) << "replaced when confirmed";
}

TEST_F(Dataview, AChartThatCannotBeWrittenSaysWhyAndKeepsNoPart)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    // The save throws Filefailure, whose text begins with the path; any other exception leaves the
    // test through gtest.
    try {
        View().Chart().Save(Path("gone/chart.png"));
        ADD_FAILURE() << "no failure";
    } catch (const Filefailure& failure) {
        EXPECT_TRUE(std::string(failure.what()).starts_with("Cannot write file " + Path("gone/chart.png").toStdString()))
            << failure.what();
    }
    // The missing folder is not created by the attempt.
    EXPECT_FALSE(QDir(Path("gone")).exists());
}

TEST_F(Dataview, ClosingTheMainWindowEndsTheProgramWhileTheDataWindowIsOpen)
{
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    ASSERT_TRUE(View().isVisible());
    // The close is queued so it runs inside the event loop started below.
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    // If the loop is still running after 5000 ms, it is ended with 1, which fails the check
    // instead of hanging the test.
    QTimer::singleShot(5000, qApp, [] { QApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0) << "the event loop ended with the main window";
}

TEST_F(Dataview, ChosenRowsCopyAsTabSeparatedTextWithAHeaderLine)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    auto& table = Child<QTableView>("Launchtable");
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::ExtendedSelection);
    // Rows 0 and 2 are chosen, leaving row 1 out.
    table.selectionModel()->select(View().Launches().index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table.selectionModel()->select(View().Launches().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table.setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    // The text ends with a line feed, so the split gives four parts: header, two rows and an empty
    // last one.
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 4) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(lines[0], "Id\tDate\tTime\tVehicle\tSerial number\tSite\tSuccess\tPayloads");
    // Builds the expected line from the model's displayed values, each column joined by a tab.
    const auto row = [this](int row) {
        QStringList cells;
        for (int column = 0; column < Launchtablemodel::Columncount; ++column) {
            cells << View().Launches().index(row, column).data().toString();
        }
        return cells.join('\t');
    };
    EXPECT_EQ(lines[1], row(0));
    EXPECT_EQ(lines[2], row(2));
    EXPECT_EQ(lines[3], "");

    // The payloads table copies its own rows when it has the focus.
    auto& payloads = Child<QTableView>("Payloadtable");
    // With the focus on the payload table, Ctrl+C copies from it, not from the launch table.
    payloads.setFocus();
    payloads.selectRow(0);
    QTest::keyClick(&payloads, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Designator\tName\tAlternative name\tCatalogue\tReference\n"))
        << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(Dataview, ExportVisibleRowsWritesWhatTheFilterShowsAsCsv)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    auto& filter = Child<QLineEdit>("Filtertext");
    filter.setText(QStringLiteral("kestrel"));
    View().Applyfilter();
    // Sorted by Id descending, so the expected first line shows that the file follows the view's
    // order.
    Child<QTableView>("Launchtable").horizontalHeader()->setSortIndicator(Launchtablemodel::Id, Qt::DescendingOrder);
    ASSERT_EQ(Rows(), 2);

    const QString csv = Path("out/visible.csv");
    script.Then([csv](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Export Visible Rows as CSV");
        Modalanswerer::Acceptfile(dialog, csv);
    });
    QAction* entry = View().findChild<QAction*>(QStringLiteral("Exportcsv"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    const std::string written = Readtextfile(QFile::encodeName(csv).toStdString());
    const std::string expected =
        "Id,Date,Time,Vehicle,Serial number,Site,Success,Payloads\r\n" +
        View().Launches().index(0, 0).data().toString().toStdString() + ",";
    EXPECT_TRUE(written.starts_with(expected)) << written;
    // Three line feeds: the header and the two rows the filter shows.
    EXPECT_EQ(std::ranges::count(written, '\n'), 3) << "the header and the two rows shown";
    // The file is exactly what Commaseparated makes from the filtered, sorted model.
    EXPECT_EQ(QByteArray::fromStdString(written), Commaseparated(View().Launches()));
}

TEST_F(Dataview, ColumnsFillTheTableAndHeadersKeepRoomForTheSortIndicator)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    for (const char* name : {"Launchtable", "Payloadtable"}) {
        auto& table = Child<QTableView>(name);
        // At both widths the columns share out the whole viewport, leaving no gap or overflow.
        for (const int width : {1400, 1040}) {
            View().resize(width, 680);
            QApplication::processEvents();
            int total = 0;
            for (int column = 0; column < table.model()->columnCount(); ++column) {
                total += table.horizontalHeader()->sectionSize(column);
            }
            EXPECT_EQ(total, table.viewport()->width()) << name << " at " << width;
        }
    }
    // Too narrow to share out any room: each column at its own width, its header whole.
    View().resize(500, 680);
    QApplication::processEvents();
    auto& header = *Child<QTableView>("Launchtable").horizontalHeader();
    for (int column = 0; column < Launchtablemodel::Columncount; ++column) {
        // The sort indicator is set on each column in turn; the column's header must keep room for
        // it.
        header.setSortIndicator(column, Qt::DescendingOrder);
        QApplication::processEvents();
        EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column))
            << header.model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }
}

// The filter field and the year box keep their place while the count text changes from "Showing 2
// of 29" to none or all.
TEST_F(Dataview, TheFilterRowStaysPutWhileTheCountChanges)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    View().resize(1040, 680);
    QApplication::processEvents();
    auto& filter = Child<QLineEdit>("Filtertext");
    auto& from = Child<QSpinBox>("Yearfrom");
    const QRect field = filter.geometry();
    const QRect years = from.geometry();
    for (const char* text : {"kestrel", "no such launch at all", "a", ""}) {
        filter.setText(QString::fromLatin1(text));
        View().Applyfilter();
        QApplication::processEvents();
        EXPECT_EQ(filter.geometry(), field) << text << ": " << Child<QLabel>("Shown").text().toStdString();
        EXPECT_EQ(from.geometry(), years) << text;
    }
}

TEST_F(Dataview, DropsAreTakenAsCopiesOnly)
{
    // What the drag source offers, what it proposes and whether either window must accept.
    struct Dropcase {
        const char* name;
        Qt::DropActions possible;
        Qt::DropAction proposed;
        bool taken;
    };
    const Dropcase cases[] = {
        {"copy", Qt::CopyAction, Qt::CopyAction, true},
        {"move proposed, copy possible", Qt::CopyAction | Qt::MoveAction, Qt::MoveAction, true},
        {"link proposed, copy possible", Qt::CopyAction | Qt::LinkAction, Qt::LinkAction, true},
        {"move only", Qt::MoveAction, Qt::MoveAction, false},
    };
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(&View())}) {
        for (const Dropcase& c : cases) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(Samplefile)});
            QDragEnterEvent enter(QPoint(20, 20), c.possible, &data, Qt::LeftButton, Qt::NoModifier);
            // Acceptance depends only on whether Copy is among the possible actions; any proposed
            // action is answered with Copy.
            enter.setDropAction(c.proposed);
            QApplication::sendEvent(target, &enter);
            EXPECT_EQ(enter.isAccepted(), c.taken) << c.name;
            QDragMoveEvent move(QPoint(22, 22), c.possible, &data, Qt::LeftButton, Qt::NoModifier);
            move.setDropAction(c.proposed);
            QApplication::sendEvent(target, &move);
            EXPECT_EQ(move.isAccepted(), c.taken) << c.name;
            if (c.taken) {
                EXPECT_EQ(enter.dropAction(), Qt::CopyAction) << c.name;
                EXPECT_EQ(move.dropAction(), Qt::CopyAction) << c.name;
                // The drop itself: answered with Copy, so the source keeps its file.
                script.Thenokbox();
                QDropEvent drop(QPointF(20, 20), c.possible, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &drop);
                EXPECT_TRUE(drop.isAccepted()) << c.name;
                EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << c.name;
                EXPECT_TRUE(QTest::qWaitFor([this] { return script.Done(); }, 5000)) << c.name;
            }
        }
    }
}

TEST_F(Dataview, OpensBesideTheMainWindowAndWhereItWasLeftNextTime)
{
    // Room beside it for the data window at its narrowest.
    window->setGeometry(0, 0, 250, window->height());
    QApplication::processEvents();
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    EXPECT_FALSE(View().frameGeometry().intersects(window->frameGeometry()))
        << "data window " << View().frameGeometry() << ", main window " << window->frameGeometry();
    // The data window must also lie wholly within the screen's available area.
    EXPECT_TRUE(window->screen()->availableGeometry().contains(View().frameGeometry()))
        << View().frameGeometry() << " min " << View().minimumSizeHint().width() << " screen " << window->screen()->availableGeometry();

    // The geometry the data window holds when closed is what it must get back.
    View().setGeometry(50, 60, 500, 400);
    const QRect left = View().geometry();
    View().close();
    window->close();
    // The commands go first, as they hold a reference to the window.
    launchdata.reset();
    window.reset();

    // A new window on the same settings folder reads the stored geometry back.
    Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(Path("settings/")).toStdString();
    window = std::make_unique<Tskyledgerkonvert>(folders);
    launchdata = std::make_unique<Launchdatacommands>(*window);
    window->show();
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    EXPECT_EQ(View().geometry(), left);
}

TEST_F(Dataview, TheSaveDialogsOpenInTheirLastFolder)
{
    script.Thenokbox();
    launchdata->Openandshow(Samplefile);
    ASSERT_TRUE(test::Waitforload(*window));
    QDir(root.path()).mkpath(QStringLiteral("charts"));
    const QString chart = Path("charts/one.png");
    script.Then([chart](QWidget* dialog) { Modalanswerer::Acceptfile(dialog, chart); });
    Child<QPushButton>("Savechart").click();
    ASSERT_TRUE(QFile::exists(chart));

    // The next data window, of the next run, starts there.
    launchdata = std::make_unique<Launchdatacommands>(*window);
    window->Menuentry(QStringLiteral("Launchdata1"))->trigger();
    QString folder;
    script.Then([&folder](QWidget* widget) {
        // Only the folder the dialog opens in is read; the dialog is then closed without saving.
        folder = qobject_cast<QFileDialog*>(widget)->directory().absolutePath();
        Modalanswerer::Close(widget);
    });
    Child<QPushButton>("Savechart").click();
    EXPECT_EQ(folder, QFileInfo(Path("charts")).absoluteFilePath());
}

} // namespace
} // namespace skyledger
