// The update check without its dialogs: what it finds on the update server.
#include "updatecheck.h"
#include "updateserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace skyledger {
namespace {

using test::Servedfile;
using test::Updateserver;
using Outcome = Fetchresult::Outcome;

// One row of the table below: what the update server sends, what the version source returns for
// the installed program, and what the check must report for both numbers and for Differs.
struct Checkcase {
    const char* name;
    std::optional<Servedfile> versionfile; // nullopt: the server sends nothing at all
    std::optional<Fileversion> installed;
    Outcome outcome;
    std::optional<double> expectedinstalled;
    // The server number; the rows show it stays 1.0 both when the file holds no leading number
    // ("v2") and when nothing could be fetched.
    double server;
    bool differs;
};

TEST(Updatechecker, ComparesTheServersVersionWithTheInstalledOne)
{
    const Checkcase cases[] = {
        {"newer on the server", Servedfile{"1,01\r\n"}, Fileversion{1, 0, 0, 0}, Outcome::Done, 1.0, 1.01, true},
        {"older on the server", Servedfile{"1,00"}, Fileversion{1, 2, 0, 0}, Outcome::Done, 1.02, 1.0, true},
        {"the same", Servedfile{"1,14"}, Fileversion{1, 14, 0, 0}, Outcome::Done, 1.14, 1.14, false},
        {"no number in the file", Servedfile{"v2"}, Fileversion{1, 0, 0, 0}, Outcome::Done, 1.0, 1.0, false},
        {"installed version unreadable", Servedfile{"1,01"}, std::nullopt, Outcome::Done, std::nullopt, 1.01, false},
        {"version file missing", Servedfile{"1,01", 404}, Fileversion{1, 0, 0, 0}, Outcome::Failed, std::nullopt, 1.0,
         false},
        {"server silent", std::nullopt, Fileversion{1, 0, 0, 0}, Outcome::Timedout, std::nullopt, 1.0, false},
    };
    for (const Checkcase& c : cases) {
        Updateserver server;
        // Its port becomes the host only in the row without a version file, which expects
        // Timedout.
        test::Silentserver silent;
        if (c.versionfile)
            server.Put("skyledger2sql.ver", *c.versionfile);
        // With a version file the host is the test server; without one it is the silent server's
        // port on 127.0.0.1.
        const QString host = c.versionfile ? QString::fromStdString(server.Host())
                                           : QStringLiteral("127.0.0.1:%1").arg(silent.port());
        // The source lambda captures the row by reference, so each check reads that row's
        // installed version.
        Updatechecker checker(host, [&c] { return c.installed; });
        // Bounds how long the silent row waits before its check ends as Timedout.
        checker.Setidletimeout(std::chrono::milliseconds(300));

        // The check is given the archive name; it must find skyledger2sql.ver, the same name with
        // .ver, for the Done rows to pass.
        const Versioncheck check = checker.Checkversion(QStringLiteral("skyledger2sql.zip"));

        // The fetch reason is printed with the row name, so a failure shows what the checker saw.
        EXPECT_EQ(check.fetch.outcome, c.outcome) << c.name << ": " << check.fetch.reason;
        EXPECT_EQ(check.installed, c.expectedinstalled) << c.name;
        EXPECT_EQ(check.server, c.server) << c.name;
        // Differs is true whichever side is newer (1.01 against 1.0, and 1.0 against 1.02) and
        // false when the installed version is unreadable.
        EXPECT_EQ(check.Differs(), c.differs) << c.name;
    }
}

// The archive is fetched whole; an empty body and a missing file both end as Failed, each with its
// own reason.
TEST(Updatechecker, FetchesTheArchiveWithItsAnnouncedLength)
{
    Updateserver server;
    // "PK archive" is 10 bytes, which Totalbytes must report after the fetch.
    server.Put("skyledger2sql.zip", {"PK archive"});
    server.Put("empty.zip", {""});
    Updatechecker checker(QString::fromStdString(server.Host()), [] { return std::optional<Fileversion>(); });

    const Archivefetch archive = checker.Fetcharchive(QStringLiteral("skyledger2sql.zip"));
    EXPECT_EQ(archive.fetch.outcome, Outcome::Done);
    EXPECT_EQ(archive.archive, QByteArray("PK archive"));
    EXPECT_EQ(checker.Totalbytes(), 10);

    // A 200 answer with no body still fails, with a reason naming the archive.
    const Archivefetch empty = checker.Fetcharchive(QStringLiteral("empty.zip"));
    EXPECT_EQ(empty.fetch.outcome, Outcome::Failed);
    EXPECT_EQ(empty.fetch.reason, "the archive empty.zip is empty");

    const Archivefetch missing = checker.Fetcharchive(QStringLiteral("missing.zip"));
    EXPECT_EQ(missing.fetch.outcome, Outcome::Failed);
    // For a 404 the reason is the HTTP status line itself.
    EXPECT_EQ(missing.fetch.reason, "HTTP/1.1 404 Not Found");
    // Files are asked for under /download/ of the host given to the constructor.
    EXPECT_EQ(checker.Baseurl(), QString::fromStdString("http://" + server.Host() + "/download/"));
}

// Only the text after the last dot of the file name counts as the extension.
TEST(Replaceextension, ReplacesTheLastExtensionOfTheFileName)
{
    EXPECT_EQ(Replaceextension("skyledger2sql.zip", ".ver"), "skyledger2sql.ver");
    EXPECT_EQ(Replaceextension("a.tar.gz", ".zip"), "a.tar.zip");
    // A dot in a folder name is not an extension, so a name without one gets the new extension
    // appended.
    EXPECT_EQ(Replaceextension("/x.d/plain", ".zip"), "/x.d/plain.zip");
}

} // namespace
} // namespace skyledger
