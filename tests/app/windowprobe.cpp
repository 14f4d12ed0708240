// Prints the main window's width and the available width of its screen once it is shown:
// "<window width> <frame width> <screen width>". The screen comes from the platform's settings,
// so each screen needs a process of its own.
#include "app/skyledgerkonvert.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QTemporaryDir folder;
    skyledger::Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(folder.path() + "/").toStdString();
    folders.Documentsfolder = folders.Settingsfolder;
    skyledger::Tskyledgerkonvert window(folders);
    window.show();
    QApplication::processEvents();
    std::printf("%d %d %d\n", window.width(), window.frameGeometry().width(),
                window.screen()->availableGeometry().width());
    return 0;
}
