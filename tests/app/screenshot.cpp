// Writes a picture of the main window for the documentation: the sample launch log fetched
// through "&Download File..." from a server on 127.0.0.1, saved and loaded, "SQLite" chosen,
// with the "SQL" menu open.
//
//   skyledger_screenshot [OUTPUT.png]      (default: docs/screenshot.png of the source tree)
//
// Runs unattended under Qt's offscreen platform; HOME points into a scratch folder.
#include "app/skyledgerkonvert.h"
#include "common/textfile.h"
#include "tests/support/loopbackserver.h"
#include "loadwait.h"
#include "modalscript.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace skyledger;

// The menu `title` of the window's menu bar.
QMenu* Findmenu(const QMainWindow& window, const QString& title)
{
    // Titles are compared with their ampersands, as in "&File".
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

QAction* Findentry(const QMenu& menu, const QString& caption)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == caption) {
            return action;
        }
    }
    return nullptr;
}

// The window with the open menu `menu` painted where it drops down.
QPixmap Grabwithmenu(QMainWindow& window, QMenu& menu, QAction& menuaction)
{
    // actionGeometry is in menu-bar coordinates. Mapping the item's bottom-left corner into the
    // window gives the point where the menu drops down.
    const QRect item = window.menuBar()->actionGeometry(&menuaction);
    const QPoint at = window.menuBar()->mapTo(&window, item.bottomLeft());
    const QPixmap windowpixels = window.grab();
    const QPixmap menupixels = menu.grab();
    // The picture is taller than the window when the menu hangs below it. The white fill covers
    // that part, which the window pixels do not reach.
    QPixmap picture(windowpixels.width(), std::max(windowpixels.height(), at.y() + menupixels.height()));
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, windowpixels);
    painter.drawPixmap(at, menupixels);
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    // Set only when unset, so a caller can still pick another platform. It must be set before
    // QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "skyledger_screenshot: no scratch folder\n");
        return EXIT_FAILURE;
    }
    // Anything written under HOME or XDG_RUNTIME_DIR lands in the scratch folder, which
    // QTemporaryDir removes on exit.
    qputenv("HOME", scratch.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", scratch.path().toLocal8Bit());
    QApplication application(argc, argv);
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(SKYLEDGER_SOURCE_DIR "/docs/screenshot.png");

    Foldersettings folders;
    folders.Settingsfolder = QFile::encodeName(scratch.path() + "/").toStdString();
    folders.Documentsfolder = QFile::encodeName(scratch.path() + "/Documents/").toStdString();
    // The save step of the script writes the downloaded log into this folder, so it must exist
    // beforehand.
    QDir(scratch.path()).mkpath(QStringLiteral("Documents"));
    Tskyledgerkonvert window(folders);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "skyledger_screenshot: the window did not show\n");
        return EXIT_FAILURE;
    }

    test::Loopbackserver server;
    const std::string log = Readtextfile(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt");
    server.server().Get("/space/log/skyledger.txt",
                        [&log](const httplib::Request&, httplib::Response& response) {
                            response.set_content(log, "text/plain");
                        });

    // The steps answer, in order: the URL prompt with the server's address, the save dialog with a
    // file in Documents, and the message box that follows the load.
    test::Modalscript script;
    script.Then([&](QWidget* widget) {
              auto* prompt = qobject_cast<QInputDialog*>(widget);
              prompt->setTextValue(QString::fromStdString(server.url("/space/log/skyledger.txt")));
              prompt->accept();
          })
        .Then([&](QWidget* dialog) {
            test::Modalanswerer::Acceptfile(dialog, scratch.path() + "/Documents/skyledger.txt");
        })
        .Thenokbox();

    QMenu* filemenu = Findmenu(window, QStringLiteral("&File"));
    QMenu* sqlmenu = Findmenu(window, QStringLiteral("SQL"));
    if (filemenu == nullptr || sqlmenu == nullptr) {
        std::fprintf(stderr, "skyledger_screenshot: the menus are missing\n");
        return EXIT_FAILURE;
    }
    // The script answers the modal prompts while Waitforload turns the event loop, until the
    // worker's read ends.
    Findentry(*filemenu, QStringLiteral("&Download File..."))->trigger();
    if (!test::Waitforload(window)) {
        std::fprintf(stderr, "skyledger_screenshot: the load never ended\n");
        return EXIT_FAILURE;
    }
    Findentry(*sqlmenu, QStringLiteral("SQLite"))->trigger();
    // An enabled "ExportasSQL1" shows that a log was loaded. The script must have used every step
    // and met no unexpected dialog.
    if (!script.Done() || !script.Unexpected().empty() || !window.Menuentry("ExportasSQL1")->isEnabled()) {
        std::fprintf(stderr, "skyledger_screenshot: the download did not go as planned\n");
        return EXIT_FAILURE;
    }

    // The menu is its own top-level window, so window.grab() does not include it. It is popped up,
    // given time to lay out and paint, grabbed separately and painted onto the window picture.
    sqlmenu->popup(window.mapToGlobal(QPoint(0, 0)));
    QTest::qWait(100);
    const QPixmap picture = Grabwithmenu(window, *sqlmenu, *sqlmenu->menuAction());
    // Hidden again once its pixels are taken, before the picture is saved.
    sqlmenu->hide();
    if (!picture.save(output, "PNG")) {
        std::fprintf(stderr, "skyledger_screenshot: cannot write %s\n", qPrintable(output));
        return EXIT_FAILURE;
    }
    std::printf("%s\n", qPrintable(output));
    return EXIT_SUCCESS;
}
