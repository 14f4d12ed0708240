// skyledger2sql: the desktop window of the launch-log converter.
#include "common/foldersettings.h"
#include "app/qttranslation.h"
#include "app/dataview.h"
#include "app/skyledgerkonvert.h"
#include "app/userfolders.h"
#include "about/infodialog.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {

bool Isset(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

/// Whether Qt has a display to open: a platform chosen by QT_QPA_PLATFORM or -platform, or an
/// X11 or Wayland display. Without one Qt's platform plugin aborts the program.
bool Hasdisplay(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "-platform") == 0 || std::strcmp(argv[index], "--platform") == 0) {
            return true;
        }
    }
    return Isset("QT_QPA_PLATFORM") || Isset("DISPLAY") || Isset("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    if (!Hasdisplay(argc, argv)) {
        std::fputs("skyledger2sql: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it in a desktop session; \"man skyledger2sql\" tells other ways. The command line,\n"
                   "skyledger2sql-cli, needs no display.\n",
                   stderr);
        return 1;
    }
    QApplication application(argc, argv);
    using namespace skyledger;

    // Standard dialogs and buttons in the user's language, where Qt has a translation for it.
    const std::unique_ptr<QTranslator> qttranslation = Loadqttranslation(QLocale());
    if (qttranslation != nullptr) {
        QCoreApplication::installTranslator(qttranslation.get());
    }

    // Settled before any window exists; nothing here can show anything.
    const Foldersettings folders =
        Settlefolders(Getspecialfolder(Appdatafolder), Getspecialfolder(Personalfolder),
                      QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());

    try {
        Tskyledgerkonvert window(folders);
        Infoenvironment about = Infoenvironment::System();
        about.Applicationtitle = QString::fromLatin1(Applicationtitle);
        Aboutcommands aboutcommands(&window, std::move(about));  // the hidden update-check dialog
        QObject::connect(&window, &Tskyledgerkonvert::Inforequested, &window,
                         [&aboutcommands] { aboutcommands.Infomnuclick(); });
        QObject::connect(&window, &Tskyledgerkonvert::Getnewversionrequested, &window,
                         [&aboutcommands] { aboutcommands.Getnewversionclick(); });
        QObject::connect(&window, &Tskyledgerkonvert::Canceltransferrequested, &window,
                         [&aboutcommands] { aboutcommands.Canceltransfer(); });
        Launchdatacommands launchdata(window);  // "&Launch Data", and launch logs dropped on a window
        window.show();
        // `skyledger2sql FILE` opens FILE as File > Open File... would, then shows its data.
        if (const QStringList arguments = QCoreApplication::arguments(); arguments.size() > 1) {
            QTimer::singleShot(0, &launchdata, [&launchdata, file = arguments.at(1)] { launchdata.Openandshow(file); });
        }
        return QApplication::exec();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "skyledger2sql: %s\n", failure.what());
        Showerrorreport(nullptr, failure);
        return 1;
    }
}
