// An http:// INPUT of the command line, fetched from a server on 127.0.0.1.
#include "cli/urlinput.h"
#include "tests/support/launchlines.h"
#include "common/textfile.h"
#include "tests/support/loopbackserver.h"
#include "sql/sqlscript.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace skyledger {
namespace {

using test::Loopbackserver;
using test::Silentserver;
using namespace std::chrono_literals;

// The sample log's text as read from the source tree. It is served as the download body and used
// to build the expected script.
std::string Samplelog()
{
    return Readtextfile(SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt");
}

// The handler captures `body` by value, so it keeps its own copy after Serve returns. It answers
// every request for that path with the same text.
void Serve(Loopbackserver& server, const std::string& body)
{
    server.server().Get("/space/log/skyledger.txt",
                        [body](const httplib::Request&, httplib::Response& response) {
                            response.set_content(body, "text/plain");
                        });
}

TEST(Isurlinput, TellsUrlsFromFileNames)
{
    EXPECT_TRUE(Isurlinput("http://host/x.txt"));
    EXPECT_TRUE(Isurlinput("HTTP://host/x.txt"));
    EXPECT_TRUE(Isurlinput("https://host/x.txt"));
    EXPECT_FALSE(Isurlinput("http:/host"));
    EXPECT_FALSE(Isurlinput("skyledger.txt"));
    EXPECT_FALSE(Isurlinput("./http://x"));
    EXPECT_FALSE(Isurlinput("-"));
}

TEST(Fetchurlinput, GivesTheBodyOrAFileFailureNamingTheUrl)
{
    Loopbackserver server;
    Serve(server, "line 1\nline 2\n");
    // A served path gives back the body byte for byte, LF line ends included.
    EXPECT_EQ(Fetchurlinput(server.url("/space/log/skyledger.txt"), 30s), "line 1\nline 2\n");

    const std::string missing = server.url("/missing.txt");
    // Reaching ADD_FAILURE means no exception was thrown. The Filefailure message names the URL
    // and the server's status line.
    try {
        (void)Fetchurlinput(missing, 30s);
        ADD_FAILURE() << "no failure";
    } catch (const Filefailure& failure) {
        EXPECT_EQ(std::string(failure.what()), "Cannot load " + missing + ": HTTP/1.1 404 Not Found");
    }
}

TEST(Commandline, ConvertsALaunchLogFromAUrl)
{
    Loopbackserver server;
    const std::string log = Samplelog();
    Serve(server, log);
    const QTemporaryDir scratch;

    QProcess cli;
    // --quiet and an errors file keep stdout for the script alone. With no -o the script goes to
    // stdout, where it must equal the core script for the same text in the SQLite dialect.
    cli.start(QStringLiteral(SKYLEDGER_BINARY_DIR "/cli/skyledger2sql-cli"),
              {"--dialect", "sqlite", "--quiet", "--errors", scratch.filePath("errors.txt"),
               QString::fromStdString(server.url("/space/log/skyledger.txt"))});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    EXPECT_EQ(cli.readAllStandardOutput().toStdString(), test::Corescript(log, Sqldialect::SQLite));
}

TEST(Commandline, AFailedFetchIsAFileError)
{
    Loopbackserver server;
    QProcess cli;
    const QString url = QString::fromStdString(server.url("/missing.txt"));
    // A fetch that fails ends with exit code 3, a message on stderr prefixed with the program's
    // name, and nothing on stdout.
    cli.start(QStringLiteral(SKYLEDGER_BINARY_DIR "/cli/skyledger2sql-cli"), {url});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 3);
    EXPECT_EQ(cli.readAllStandardError().toStdString(),
              "skyledger2sql-cli: Cannot load " + url.toStdString() + ": HTTP/1.1 404 Not Found\n");
    EXPECT_EQ(cli.readAllStandardOutput().toStdString(), "");
}

TEST(Commandline, AServerThatSendsNothingTimesOutAsAFileError)
{
    // The server accepts the request and sends nothing. With --timeout 2 the fetch gives up after
    // two seconds of silence, and the 60-second wait leaves room for that.
    Silentserver silent;
    const QTemporaryDir scratch;
    const QString out = scratch.filePath("out.sql");
    const QString url = QString::fromStdString(silent.url("/space/log/skyledger.txt"));
    QProcess cli;
    cli.start(QStringLiteral(SKYLEDGER_BINARY_DIR "/cli/skyledger2sql-cli"),
              {"--timeout", "2", "-o", out, "--errors", scratch.filePath("errors.txt"), url});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 3);
    EXPECT_EQ(cli.readAllStandardError().toStdString(),
              "skyledger2sql-cli: Cannot load " + url.toStdString() + ": The transfer of " + url.toStdString() +
                  " timed out: nothing was received for 2 seconds\n");
    EXPECT_EQ(cli.readAllStandardOutput().toStdString(), "");
    // Neither the -o file nor the errors file exists afterwards: the scratch folder stays empty.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "nothing written";
}

} // namespace
} // namespace skyledger
