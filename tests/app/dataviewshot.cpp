// Writes pictures of the data window for the documentation: the bundled sample opened as
// `skyledger2sql samples/skyledger.txt` opens it, the launch with the most payloads chosen; then
// the chart tab.
//
//   skyledger_dataviewshot [TABLE.png [CHART.png]]
//       (default: docs/dataview.png and docs/dataview-chart.png of the source tree)
//
// Runs unattended under Qt's offscreen platform; HOME points into a scratch folder.
#include "app/dataview.h"
#include "app/skyledgerkonvert.h"
#include "loadwait.h"
#include "modalscript.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace skyledger;

// The row of the launch with the most payloads, the first of them on a tie.
int Busiestlaunch(const Launchtablemodel& launches)
{
    int busiest = 0;
    for (int row = 1; row < launches.rowCount(); ++row) {
        if (launches.Records(row).size() > launches.Records(busiest).size()) {
            busiest = row;
        }
    }
    return busiest;
}

bool Save(QWidget& window, const QString& file)
{
    QTest::qWait(100);
    if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "skyledger_dataviewshot: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "skyledger_dataviewshot: no scratch folder\n");
        return EXIT_FAILURE;
    }
    qputenv("HOME", scratch.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", scratch.path().toLocal8Bit());
    QApplication application(argc, argv);
    const QString tablefile = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                       : QStringLiteral(SKYLEDGER_SOURCE_DIR "/docs/dataview.png");
    const QString chartfile = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                       : QStringLiteral(SKYLEDGER_SOURCE_DIR "/docs/dataview-chart.png");

    Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(scratch.path() + "/").toStdString();
    folders.Documentsfolder = QFile::encodeName(scratch.path() + "/Documents/").toStdString();
    Tskyledgerkonvert window(folders);
    Launchdatacommands launchdata(window);
    window.show();

    test::Modalscript script;
    script.Thenokbox();  // the count message
    launchdata.Openandshow(QStringLiteral(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt"));
    const bool loaded = test::Waitforload(window);
    Tdataview* dataview = launchdata.Dataview();
    if (!loaded || !script.Done() || !script.Unexpected().empty() || dataview == nullptr ||
        !QTest::qWaitForWindowExposed(dataview)) {
        std::fprintf(stderr, "skyledger_dataviewshot: the sample did not open as planned\n");
        return EXIT_FAILURE;
    }
    dataview->resize(1040, 620);
    dataview->Selectlaunch(Busiestlaunch(dataview->Launches()));
    if (!Save(*dataview, tablefile)) {
        return EXIT_FAILURE;
    }
    auto* tabs = dataview->findChild<QTabWidget*>(QStringLiteral("Datatabs"));
    tabs->setCurrentIndex(1);
    return Save(*dataview, chartfile) ? EXIT_SUCCESS : EXIT_FAILURE;
}
