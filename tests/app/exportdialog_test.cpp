// File > "Export to Database...": the dialog's connections, an export into an SQLite file, a
// cancelled export that leaves the earlier database, and failures shown without the password.
#include "app/exportdialog.h"
#include "app/skyledgerkonvert.h"
#include "common/textfile.h"
#include "tests/support/launchlines.h"
#include "tests/support/tempfolder.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace skyledger {
namespace {

const std::string Sample = SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt";

Launchstore Storeof(const std::string& text)
{
    Textsource source(text);
    Launchstore store;
    (void)Readlaunchlog(source, store);
    return store;
}

long long Count(const std::filesystem::path& database, const char* table)
{
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* result, int, char** values, char**) {
                *static_cast<long long*>(result) = std::atoll(values[0]);
                return 0;
            },
            &count, nullptr);
    }
    sqlite3_close(db);
    return count;
}

Dbfields Sqlitefields(const std::filesystem::path& file)
{
    Dbfields fields;
    fields.kind = Dbkind::Sqlite;
    fields.database = file.string();
    return fields;
}

TEST(Connections, AreRememberedLastFirstWithoutPasswords)
{
    test::Tempfolder folder;
    const auto file = folder / "connections.ini";
    for (unsigned i = 1; i <= 10; ++i) {
        Rememberconnection(file, Dbfields{Dbkind::Mariadb, "db" + std::to_string(i), 3306, "loader", "hunter2",
                                          "Skyledger", ""});
    }
    Rememberconnection(file, Dbfields{Dbkind::Postgresql, "", 0, "postgres", "hunter2", "sky", "/run/postgresql"});
    Rememberconnection(file, Dbfields{Dbkind::Mariadb, "db7", 3306, "loader", "other", "Skyledger", ""});

    EXPECT_EQ(test::Filetext(file).find("hunter2"), std::string::npos);
    const std::vector<Dbfields> connections = Readconnections(file);
    ASSERT_EQ(connections.size(), Rememberedconnections);
    EXPECT_EQ(connections[0], (Dbfields{Dbkind::Mariadb, "db7", 3306, "loader", "", "Skyledger", ""}));
    EXPECT_EQ(connections[1], (Dbfields{Dbkind::Postgresql, "", 0, "postgres", "", "sky", "/run/postgresql"}));
    EXPECT_EQ(connections[2].host, "db10");
    EXPECT_EQ(connections.back().host, "db4") << "db7 moved to the front, the oldest dropped";
}

class Exportdialogtest : public testing::Test {
protected:
    test::Tempfolder folder;
    Launchstore store = Storeof(Readtextfile(Sample));
};

TEST_F(Exportdialogtest, ExportsTheStoreIntoAnSqliteFileAndRemembersIt)
{
    const auto database = folder / "sky.db";
    {
        Exportdialog dialog(store, folder.path());
        dialog.Setfields(Sqlitefields(database));
        dialog.Exportnow();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Statustext().toStdString();
        EXPECT_EQ(dialog.Resulttext().toStdString(),
                  std::to_string(store.size()) + " payloads exported to sqlite:" + database.string() + ".");
    }
    EXPECT_EQ(Count(database, "payloads"), static_cast<long long>(store.size()));
    EXPECT_GT(Count(database, "rocket"), 20);

    // The next dialog offers the connection it made.
    const Exportdialog again(store, folder.path());
    EXPECT_EQ(again.Fields(), Sqlitefields(database));
}

// The window stays responsive: the timer below runs while the export does, and its Cancel ends
// the load with the earlier database untouched.
TEST_F(Exportdialogtest, CancelLeavesTheEarlierDatabase)
{
    const auto database = folder / "sky.db";
    {
        Exportdialog dialog(store, folder.path());
        dialog.Setfields(Sqlitefields(database));
        dialog.Exportnow();
        ASSERT_EQ(Count(database, "payloads"), static_cast<long long>(store.size()));
    }

    // A store large enough that the load runs for a while.
    std::string big = Readtextfile(Sample);
    const std::string body = big.substr(big.find("\n", big.find("\n") + 1) + 1);
    for (int i = 0; i < 6000; ++i) {
        big += body;
    }
    const Launchstore large = Storeof(big);
    ASSERT_GT(large.size(), 300000u);

    Exportdialog dialog(large, folder.path());
    dialog.Setfields(Sqlitefields(database));
    bool cancelled = false;
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("Exportprogress"));
            progress != nullptr && !cancelled) {
            progress->cancel();
            cancelled = true;
        }
    });
    canceller.start(20);
    dialog.Exportnow();

    EXPECT_TRUE(cancelled) << "the events stopped while the export ran";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Statustext().startsWith(QStringLiteral("Export cancelled"))) << dialog.Statustext().toStdString();
    EXPECT_EQ(Count(database, "payloads"), static_cast<long long>(store.size()));
}

TEST_F(Exportdialogtest, AFailureIsShownWithThePasswordMasked)
{
    Exportdialog dialog(store, folder.path());
    dialog.Setfields(Dbfields{Dbkind::Postgresql, "", 0, "loader", "hunter2", "sky", "/nonexistent/folder"});
    dialog.Testconnection();
    const std::string status = dialog.Statustext().toStdString();
    EXPECT_NE(status.find("cannot connect to postgresql://loader:****@/sky?host=/nonexistent/folder"),
              std::string::npos)
        << status;
    EXPECT_EQ(status.find("hunter2"), std::string::npos) << status;

    dialog.Setfields(Dbfields{Dbkind::Mariadb, "h", 0, "", "", "Skyledger", ""});
    dialog.findChild<QLineEdit*>(QStringLiteral("Port"))->setText(QStringLiteral("99999"));
    dialog.Exportnow();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_NE(dialog.Statustext().indexOf(QStringLiteral("is not a number from 1 to 65535")), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "connections.ini")) << "only working connections are kept";
}

TEST(Exportmenu, FollowsExportAsSql)
{
    Tskyledgerkonvert window(Foldersettings{});
    QAction* sql = window.Menuentry(QStringLiteral("ExportasSQL1"));
    QAction* database = window.Menuentry(QStringLiteral("ExporttoDatabase1"));
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->text(), QStringLiteral("Export to Database\u2026"));
    EXPECT_FALSE(database->isEnabled());
    sql->setEnabled(true);
    EXPECT_TRUE(database->isEnabled());
}

} // namespace
} // namespace skyledger
