// skyledger-dataviewbench LOG: how long the main window's load on its worker takes and how long
// the event loop pauses meanwhile, then how long the data window takes on a launch log - from
// reading the file to a painted table, scrolling, sorting by each column and filtering - on Qt's offscreen
// platform. Prints figures; it sets no limits. bench/dataview.sh builds and runs it on a
// generated log of a million lines.
#include "app/dataview.h"
#include "app/skyledgerkonvert.h"
#include "import/launchstore.h"
#include "import/reader.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace skyledger;

// Runs `step` once and prints its wall-clock time.
double Timed(const char* what, const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    // Nanoseconds to seconds: 1 500 000 000 ns prints as 1.500 s.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("  %-44s %8.3f s\n", what, seconds);
    std::fflush(stdout);
    return seconds;
}

int Run(const char* logfile)
{
    Launchstore store;
    Readreport report;
    std::printf("Data window on %s\n", logfile);
    // total sums the read, the window construction and the first paint, which are printed together
    // as "load to table".
    double total = Timed("read the log into the store", [&] {
        Filesource source(logfile);
        report = Readlaunchlog(source, store);
    });
    // Only a failure stops the run here. Lines with a bad date are counted and reported later.
    if (report.Failure) {
        std::fprintf(stderr, "skyledger-dataviewbench: %s\n", report.Failure->what());
        return EXIT_FAILURE;
    }

    Tdataview* view = nullptr;
    total += Timed("make the window: launch index, chart counts", [&] {
        view = new Tdataview(store, report, QString::fromLocal8Bit(logfile));
    });
    // The window is deleted on every way out of Run, including an exception from the exposure
    // check.
    const std::unique_ptr<Tdataview> owner(view);
    auto* table = view->findChild<QTableView*>(QStringLiteral("Launchtable"));
    total += Timed("show it and paint the table", [&] {
        view->show();
        // The window must be exposed before the timed repaint can paint a real viewport. If it
        // never shows, the throw ends the run through main's catch.
        if (!QTest::qWaitForWindowExposed(view)) {
            throw std::runtime_error("the window did not show");
        }
        // repaint() paints at once rather than scheduling an update, so the painting time falls
        // inside the step.
        table->viewport()->repaint();
    });
    std::printf("  %-44s %8.3f s   (%zu records, %zu launches, %zu lines with a bad date)\n",
                "load to table", total, store.size(), view->Launches().Launchcount(), report.Baddatecount);

    const auto paint = [table] { table->viewport()->repaint(); };
    Timed("scroll to the last launch", [&] {
        table->scrollToBottom();
        paint();
    });
    Timed("100 pages up, each painted", [&] {
        for (int page = 0; page < 100; ++page) {
            // Each key press moves the current row one page, and each page is painted inside the
            // timing.
            QTest::keyClick(table, Qt::Key_PageUp);
            paint();
        }
    });

    std::printf("Sort (stable, with the repaint):\n");
    const auto sortby = [&](int column, Qt::SortOrder order) {
        // Sorting goes through the header's sort indicator, as a click would, and the repaint
        // counts toward the step.
        table->horizontalHeader()->setSortIndicator(column, order);
        paint();
    };
    for (int column = 0; column < Launchtablemodel::Columncount; ++column) {
        const std::string what =
            "by " + view->Launches().headerData(column, Qt::Horizontal).toString().toStdString() + ", up";
        Timed(what.c_str(), [&] { sortby(column, Qt::AscendingOrder); });
    }
    Timed("by Date, down", [&] { sortby(Launchtablemodel::Date, Qt::DescendingOrder); });
    // With column -1, no column carries the sort indicator.
    Timed("back to file order", [&] { sortby(-1, Qt::AscendingOrder); });

    std::printf("Filter (with the chart and the repaint):\n");
    auto* text = view->findChild<QLineEdit*>(QStringLiteral("Filtertext"));
    auto* from = view->findChild<QSpinBox*>(QStringLiteral("Yearfrom"));
    auto* to = view->findChild<QSpinBox*>(QStringLiteral("Yearto"));
    // The spin boxes' starting values are taken as the unfiltered year range, so the "no filter"
    // step can restore them.
    const int first = from->value();
    const int last = to->value();
    const auto filter = [&](const QString& words, int yearfrom, int yearto) {
        text->setText(words);
        from->setValue(yearfrom);
        to->setValue(yearto);
        // The filter is applied once all three inputs are set. The row count printed after it
        // shows how many launches remain.
        view->Applyfilter();
        paint();
        std::printf("  %-44s %8d rows\n", "", view->Launches().rowCount());
    };
    Timed("text \"kestrel\" (a payload name)", [&] { filter(QStringLiteral("kestrel"), first, last); });
    Timed("text \"zzz\" (matches nothing)", [&] { filter(QStringLiteral("zzz"), first, last); });
    Timed("text \"Northfield\" (a site)", [&] { filter(QStringLiteral("Northfield"), first, last); });
    Timed("years 1990 to 1999", [&] { filter(QString(), 1990, 1999); });
    Timed("text \"kestrel\", years 1990 to 1999", [&] { filter(QStringLiteral("kestrel"), 1990, 1999); });
    Timed("no filter", [&] { filter(QString(), first, last); });
    // The Vehicle sort stays in force, so this step measures filtering on a sorted table.
    Timed("sorted by Vehicle, then \"kestrel\"", [&] {
        sortby(Launchtablemodel::Vehicle, Qt::AscendingOrder);
        filter(QStringLiteral("kestrel"), first, last);
    });

    // Bytes to MiB: 167 772 160 bytes print as 160.0 MiB.
    std::printf("Memory: store %.1f MiB\n", static_cast<double>(store.Memoryused()) / (1024.0 * 1024.0));
    return EXIT_SUCCESS;
}

// The main window's load of `logfile` on its worker: how long until the store is swapped in, and
// the longest the event loop went without turning meanwhile (its messages are closed at once).
void Windowload(const char* logfile)
{
    // A temporary settings folder keeps the run away from the user's settings. It is deleted when
    // settings goes out of scope.
    QTemporaryDir settings;
    Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(settings.path() + "/").toStdString();
    Tskyledgerkonvert window(folders);
    window.show();
    QElapsedTimer clock;
    qint64 lastturn = 0;
    qint64 longestpause = 0;
    qint64 swapped = -1;
    int turns = 0;
    QTimer watcher;
    // A zero-interval timer fires once per event-loop turn, so the gap between two firings is how
    // long the loop was blocked.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
        // Gaps stop counting once Loaded has fired, so only pauses during the worker's read are
        // measured.
        if (swapped < 0) {
            // Firings at 0.010 s and 0.260 s make a 0.250 s pause.
            longestpause = std::max(longestpause, clock.nsecsElapsed() - lastturn);
            lastturn = clock.nsecsElapsed();
            ++turns;
        }
    });
    QObject::connect(&window, &Tskyledgerkonvert::Loaded, [&] { swapped = clock.nsecsElapsed(); });
    clock.start();
    // The clock and watcher start before the load begins, so a stall in Openlogfile itself is
    // caught.
    watcher.start(0);
    window.Openlogfile(QFile::decodeName(logfile));
    QEventLoop loop;
    QObject::connect(&window, &Tskyledgerkonvert::Loadended, &loop, &QEventLoop::quit);
    // When the load has already ended by now, the loop would never be quit, so it is only entered
    // while reading.
    if (window.Reading()) {
        loop.exec();
    }
    std::printf("Main window, the read on its worker:\n");
    std::printf("  %-44s %8.3f s\n", "until the store is swapped in", static_cast<double>(swapped) / 1e9);
    std::printf("  %-44s %8.3f s   (%d turns)\n", "longest event-loop pause meanwhile",
                static_cast<double>(longestpause) / 1e9, turns);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skyledger-dataviewbench LOG\n");
        // Bad arguments exit with 2, while failures during a run give EXIT_FAILURE.
        return 2;
    }
    // Defaults to the offscreen platform so the benchmark runs without a display. A platform set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    try {
        // Windowload runs first, then Run reads the file again into its own store.
        Windowload(argv[1]);
        return Run(argv[1]);
    } catch (const std::exception& failure) {
        // Exceptions from either stage, including a window that never showed, end the run here.
        std::fprintf(stderr, "skyledger-dataviewbench: %s\n", failure.what());
        return EXIT_FAILURE;
    }
}
