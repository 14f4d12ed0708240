// Test main for the tests that need a Qt application (the window's and the Info dialog's): windows
// render offscreen, and HOME and the XDG folders point into a fresh folder, so no test touches the
// user's own files.
#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QTemporaryDir home;
    if (!home.isValid()) {
        return EXIT_FAILURE;
    }
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/.config");
    qputenv("XDG_RUNTIME_DIR", root);  // QTemporaryDir creates it with mode 0700
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
