// Start-up: the special folders through Qt, and what the program leaves behind as soon as it
// has started.
#include "app/userfolders.h"
#include "tests/support/launchlines.h"
#include "qtprint.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace skyledger {
namespace {

TEST(Getspecialfolder, NamesTheConfigurationAndDocumentsFolders)
{
    // The test main points HOME and XDG_CONFIG_HOME into a fresh folder.
    const std::string home = qEnvironmentVariable("HOME").toStdString();
    EXPECT_EQ(Getspecialfolder(Appdatafolder), qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/");
    EXPECT_EQ(Getspecialfolder(Personalfolder), home + "/Documents/");
    EXPECT_EQ(Getspecialfolder(0), "");
    EXPECT_EQ(Getspecialfolder(35), "");
}

TEST(Startup, SettingsFolderAndVantoraEntryExistOnceTheProgramRuns)
{
    const QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
    const QString program = QFileInfo(QStringLiteral(SKYLEDGER_BINARY_DIR "/app/skyledger2sql")).canonicalFilePath();
    const QString ini = home.filePath("Documents/Vantora.ini");

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.setProgram(program);

    const auto readini = [&ini] {
        QFile file(ini);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Starts the program, waits until the entry holds the program's name, and ends it.
    const auto startandwait = [&] {
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!readini().contains(program) && waited.elapsed() < 10000) {
            QThread::msleep(20);
        }
        QThread::msleep(100);
        EXPECT_EQ(process.state(), QProcess::Running) << "the window is up";
        process.kill();
        process.waitForFinished(10000);
    };

    startandwait();
    EXPECT_TRUE(QFileInfo(home.filePath(".config/Vantora")).isDir());
    EXPECT_EQ(readini(), "[Vantora]\r\nskyledger2sql=" + program + "\r\n");

    // A second start, from another place as far as the file knows, keeps everything else.
    const QString shared = "; shared\r\n[Other]\r\nA = 1\r\n[Vantora]\r\nskyledger2sql=/old/place\r\n";
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shared.toUtf8());
    file.close();
    startandwait();
    EXPECT_EQ(readini(), QString(shared).replace("/old/place", program));
}

TEST(Startup, AFileNamedOnTheCommandLineGoesThroughTheLoadStep)
{
    // The load step writes the lines with a bad date into the settings folder before it shows
    // its count message, which keeps the program waiting.
    const QTemporaryDir home;
    const QString log = home.filePath("log.txt");
    const std::string badline = test::Publishedline{"1999-A01", "1999 Feb 30", "0800", "1999-A01A", "Delta", "", "",
                                                    "Aster", "A-1", "Northfield", "F", "R2"}.Text();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(test::Linelist({"#titles", test::Publishedheader(), badline}).Text()));
    file.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SKYLEDGER_BINARY_DIR "/app/skyledger2sql"), {log});
    ASSERT_TRUE(process.waitForStarted(10000));
    const QString errors = home.filePath(".config/Vantora/errors.txt");
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(errors) && waited.elapsed() < 10000) {
        QThread::msleep(20);
    }
    EXPECT_EQ(process.state(), QProcess::Running) << "the count message waits";
    process.kill();
    process.waitForFinished(10000);
    QFile written(errors);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "no errors.txt: the file was not loaded";
    EXPECT_EQ(written.readAll().toStdString(), badline + "\r\n");
}

// Without a display Qt would abort the program; it says what is missing instead, before it has
// touched anything.
TEST(Startup, WithoutADisplayItSaysSoAndEndsWithStatus1)
{
    const QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    environment.insert("XDG_RUNTIME_DIR", home.path());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(name);
    }
    environment.insert("DISPLAY", "");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(SKYLEDGER_BINARY_DIR "/app/skyledger2sql"), {});
    ASSERT_TRUE(process.waitForFinished(10000)) << "it waits for nothing";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "no abort";
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().startsWith("skyledger2sql: no display to show the window on"));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(".config/Vantora"))) << "it stopped before the start-up";
}

} // namespace
} // namespace skyledger
