// File > "Export to Database...": the dialog's connections, an export into an SQLite file, a
// cancelled export that leaves the earlier database, and failures shown without the password.
#include "app/exportdialog.h"
#include "app/skyledgerkonvert.h"
#include "common/textfile.h"
#include "tests/support/launchlines.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/tempfolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace skyledger {
namespace {

// The bundled launch log. The fixture reads it into each test's store, and the cancel test repeats
// its lines to build a larger one.
const std::string Sample = SKYLEDGER_SOURCE_DIR "/samples/skyledger.txt";

// The result of Readlaunchlog is ignored, so the store holds whatever records the reader put into
// it.
Launchstore Storeof(const std::string& text)
{
    Textsource source(text);
    Launchstore store;
    (void)Readlaunchlog(source, store);
    return store;
}

// Returns the table's row count, or -1 when the file cannot be opened read-only or the query
// fails, because the callback then never runs. The table name is pasted into the SQL, so callers
// pass only fixed names.
long long Count(const std::filesystem::path& database, const char* table)
{
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        // The callback runs once per result row. count(*) yields exactly one row, and its single
        // column arrives as text, which atoll turns into the number.
        sqlite3_exec(
            db, sql.c_str(),
            [](void* result, int, char** values, char**) {
                *static_cast<long long*>(result) = std::atoll(values[0]);
                return 0;
            },
            &count, nullptr);
    }
    // This is reached on the failed open too: sqlite3_open_v2 can hand back a handle even when it
    // fails, and closing a null handle does nothing.
    sqlite3_close(db);
    return count;
}

// Only the kind and the file path are set for SQLite. Host, port, user and the TLS fields keep
// their defaults.
Dbfields Sqlitefields(const std::filesystem::path& file)
{
    Dbfields fields;
    fields.kind = Dbkind::Sqlite;
    fields.database = file.string();
    return fields;
}

// The user is always "loader" and the database "Skyledger". The tests pass port 0 where the
// library's default port is meant.
Dbfields Serverfields(Dbkind kind, std::string host, unsigned port, std::string password = "",
                      std::string socket = "", std::string sslmode = "", std::string sslrootcert = "")
{
    Dbfields fields;
    fields.kind = kind;
    fields.host = std::move(host);
    fields.port = port;
    fields.user = "loader";
    fields.password = std::move(password);
    fields.database = "Skyledger";
    fields.socket = std::move(socket);
    fields.sslmode = std::move(sslmode);
    fields.sslrootcert = std::move(sslrootcert);
    return fields;
}

// Traced: db1 to db10 are stored newest first, then postgres goes in front, then db7 moves to the
// front. That gives db7, postgres, db10, db9, db8, db6, db5, db4, db3, db2, db1, and the asserts
// show the list is cut after db4, so Rememberedconnections is 8.
TEST(Connections, AreRememberedLastFirstWithTlsAndTimeoutButWithoutPasswords)
{
    test::Tempfolder folder;
    const auto file = folder / "connections.ini";
    for (unsigned i = 1; i <= 10; ++i) {
        // Every entry carries the password "hunter2", and the checks below require that none of it
        // reaches the file.
        Rememberconnection(file, {Serverfields(Dbkind::Mariadb, "db" + std::to_string(i), 3306, "hunter2")});
    }
    const Dbfields postgres =
        Serverfields(Dbkind::Postgresql, "", 0, "hunter2", "/run/postgresql", "verify-full", "/etc/ssl/ca.pem");
    Rememberconnection(file, {postgres, std::chrono::seconds(7)});
    // The same host db7 with another password and timeout replaces the older db7 entry instead of
    // adding a second one. It is compared below with an empty password.
    Rememberconnection(file, {Serverfields(Dbkind::Mariadb, "db7", 3306, "other"), std::chrono::seconds(90)});

    EXPECT_EQ(test::Filetext(file).find("hunter2"), std::string::npos);
    EXPECT_EQ(test::Filetext(file).find("other"), std::string::npos);
    const std::vector<Savedconnection> connections = Readconnections(file);
    ASSERT_EQ(connections.size(), Rememberedconnections);
    EXPECT_EQ(connections[0], (Savedconnection{Serverfields(Dbkind::Mariadb, "db7", 3306), std::chrono::seconds(90)}));
    Dbfields postgreswithoutpassword = postgres;
    postgreswithoutpassword.password.clear();
    EXPECT_EQ(connections[1], (Savedconnection{postgreswithoutpassword, std::chrono::seconds(7)}));
    EXPECT_EQ(connections[2].fields.host, "db10");
    // Entries remembered without a timeout read back as 30 s.
    EXPECT_EQ(connections[2].timeout, std::chrono::seconds(30)) << "the default";
    EXPECT_EQ(connections.back().fields.host, "db4") << "db7 moved to the front, the oldest dropped";
}

// A hand-written file with CRLF line ends. "always" is not an accepted sslmode and reads as empty,
// while "require" is kept. Both the negative and the non-numeric timeout fall back to 30 s.
TEST(Connections, UnknownTlsWordsAndBadTimeoutsAreNotTaken)
{
    test::Tempfolder folder;
    const auto file = folder / "connections.ini";
    test::Writetext(file, "[Connection1]\r\nKind=postgresql\r\nSslmode=always\r\nTimeout=-5\r\n"
                          "[Connection2]\r\nKind=mariadb\r\nSslmode=require\r\nTimeout=x\r\n");
    const std::vector<Savedconnection> connections = Readconnections(file);
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0].fields.sslmode, "");
    EXPECT_EQ(connections[0].timeout, std::chrono::seconds(30));
    EXPECT_EQ(connections[1].fields.sslmode, "require");
    EXPECT_EQ(connections[1].timeout, std::chrono::seconds(30));
}

// Turns the event loop until the dialog's connection test or export is over; false after 60 s.
[[nodiscard]] bool Waitforwork(const Exportdialog& dialog)
{
    // qWaitFor keeps processing events between polls, so the worker's finishing signals reach the
    // dialog. It returns the predicate's last value.
    return QTest::qWaitFor([&dialog] { return !dialog.Working(); }, 60000);
}

// Each test gets a fresh temporary folder, which the dialog also uses for connections.ini (see the
// checks on folder / "connections.ini"), and a store parsed from the sample.
class Exportdialogtest : public testing::Test {
protected:
    test::Tempfolder folder;
    Launchstore store = Storeof(Readtextfile(Sample));
};

TEST_F(Exportdialogtest, ExportsTheStoreIntoAnSqliteFileAndRemembersIt)
{
    const auto database = folder / "sky.db";
    {
        // The dialog lives in an inner scope and is gone before the database file is counted.
        Exportdialog dialog(store, folder.path());
        dialog.Setfields(Sqlitefields(database));
        dialog.Exportnow();
        ASSERT_TRUE(Waitforwork(dialog));
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Statustext().toStdString();
        // The expected result text has the form "<n> payloads exported to sqlite:<path>.".
        EXPECT_EQ(dialog.Resulttext().toStdString(),
                  std::to_string(store.size()) + " payloads exported to sqlite:" + database.string() + ".");
    }
    EXPECT_EQ(Count(database, "payloads"), static_cast<long long>(store.size()));
    // Besides the payloads, the export also fills a rocket table, which has more than 20 rows for
    // the sample.
    EXPECT_GT(Count(database, "rocket"), 20);

    // The next dialog offers the connection it made.
    const Exportdialog again(store, folder.path());
    // A new dialog on the same folder reads connections.ini and preselects the connection that was
    // just made.
    EXPECT_EQ(again.Fields(), Sqlitefields(database));
}

TEST_F(Exportdialogtest, ARelativeSqliteNameLiesInTheRelativeFolderAndIsShownWhole)
{
    Exportdialog dialog(store, folder.path());
    // With the relative folder set, the bare name "sky.db" resolves to folder/sky.db. The Fullname
    // label shows that path and Fields() returns it.
    dialog.Setrelativefolder(QString::fromStdString(folder.path().string()));
    dialog.Setfields(Sqlitefields("sky.db"));
    dialog.show();
    const auto* fullname = dialog.findChild<QLabel*>(QStringLiteral("Fullname"));
    ASSERT_NE(fullname, nullptr);
    EXPECT_TRUE(fullname->isVisible());
    EXPECT_EQ(fullname->text().toStdString(), "The file: " + (folder / "sky.db").string());
    EXPECT_TRUE(dialog.findChild<QToolButton*>(QStringLiteral("Browsedatabase"))->isVisible());
    EXPECT_EQ(dialog.Fields().database, (folder / "sky.db").string());

    dialog.Exportnow();

    ASSERT_TRUE(Waitforwork(dialog));
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Statustext().toStdString();
    EXPECT_EQ(Count(folder / "sky.db", "payloads"), static_cast<long long>(store.size()));
    // The entry is remembered with its absolute path, so it does not depend on the relative folder
    // of a later session.
    EXPECT_EQ(Readconnections(folder / "connections.ini").at(0).fields.database, (folder / "sky.db").string())
        << "remembered with its folder";
}

TEST_F(Exportdialogtest, TheBrowseButtonPutsTheChosenFileIntoTheField)
{
    Exportdialog dialog(store, folder.path());
    dialog.Setfields(Sqlitefields(""));
    const QString chosen = QString::fromStdString((folder / "chosen.db").string());
    test::Modalanswerer answers;
    // Clicking Browse opens a modal file dialog whose loop blocks the click. The answerer picks
    // that dialog up from inside the loop and accepts the given file.
    answers.Then([chosen](QWidget* widget) { test::Modalanswerer::Acceptfile(widget, chosen); });
    dialog.findChild<QToolButton*>(QStringLiteral("Browsedatabase"))->click();
    EXPECT_TRUE(answers.Allanswered());
    EXPECT_TRUE(answers.Unexpected().empty());
    EXPECT_EQ(dialog.Fields().database, chosen.toStdString());
}

// The fields a connection is made of, and what the user sees change when choosing another kind.
TEST_F(Exportdialogtest, TlsFieldsAndTimeoutGoIntoTheUrlAndTheLoadOptions)
{
    Exportdialog dialog(store, folder.path());
    dialog.Setfields(Serverfields(Dbkind::Postgresql, "db.example", 5433, "pw", "", "verify-ca", "/etc/ssl/ca.pem"));
    auto* sslmode = dialog.findChild<QComboBox*>(QStringLiteral("Sslmode"));
    ASSERT_NE(sslmode, nullptr);
    QStringList modes;
    for (int i = 0; i < sslmode->count(); ++i) {
        modes << sslmode->itemData(i).toString();
    }
    // The first item's data is empty. It stands for leaving sslmode out of the URL, and the other
    // five words are passed on as they are.
    EXPECT_EQ(modes, QStringList({"", "disable", "prefer", "require", "verify-ca", "verify-full"}));
    EXPECT_EQ(sslmode->currentData().toString(), "verify-ca");
    dialog.findChild<QSpinBox*>(QStringLiteral("Timeout"))->setValue(12);
    EXPECT_EQ(dialog.Options().timeout, std::chrono::seconds(12));
    // With false, the expected text holds no password although "pw" was set.
    EXPECT_EQ(Dburltext(dialog.Fields(), false),
              "postgresql://loader@db.example:5433/Skyledger?sslmode=verify-ca&sslrootcert=/etc/ssl/ca.pem");

    // Choosing index 0 drops only the sslmode parameter. sslrootcert stays in the URL.
    sslmode->setCurrentIndex(0);
    EXPECT_EQ(Dburltext(dialog.Fields(), false), "postgresql://loader@db.example:5433/Skyledger?sslrootcert=/etc/ssl/ca.pem")
        << "the library's default";
}

// A password typed without a user goes to the server with the library's default user, and a
// password with a user as typed: none is dropped.
TEST_F(Exportdialogtest, ThePasswordGoesWithTheConnectionAlsoWithoutAUser)
{
    Exportdialog dialog(store, folder.path());
    // Four cases: two kinds, each with and without a user. The password holds '@', a space and
    // '?', which would break a URL, so Url() carries it in its own field and the shown text must
    // not contain it.
    for (const Dbkind kind : {Dbkind::Mariadb, Dbkind::Postgresql}) {
        for (const std::string user : {"", "loader"}) {
            Dbfields fields = Serverfields(kind, "db.example", 0, "p@ss w?rd");
            fields.user = user;
            dialog.Setfields(fields);
            const Dburl url = dialog.Url();
            EXPECT_EQ(url.password, std::optional<std::string>("p@ss w?rd")) << url.shown;
            EXPECT_EQ(url.shown.find("ss w"), std::string::npos) << url.shown;
        }
    }
}

TEST_F(Exportdialogtest, ChoosingAnotherKindDropsTheOtherServersPortSocketAndRecentEntry)
{
    Rememberconnection(folder / "connections.ini",
                       {Serverfields(Dbkind::Mariadb, "db.example", 3307, "", "/run/mysqld/mysqld.sock")});
    Exportdialog dialog(store, folder.path());
    auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("Kind"));
    auto* recent = dialog.findChild<QComboBox*>(QStringLiteral("Recent"));
    ASSERT_EQ(recent->currentIndex(), 1) << "the remembered connection is offered";
    ASSERT_EQ(dialog.Fields().port, 3307u);

    // Choosing the kind it has already changes nothing.
    kind->setCurrentIndex(kind->currentIndex());
    // setCurrentIndex does not emit activated (Qt sends it only on user interaction), so the test
    // emits it by hand, as a user's pick would.
    emit kind->activated(kind->currentIndex());
    EXPECT_EQ(dialog.Fields().port, 3307u);
    EXPECT_EQ(recent->currentIndex(), 1);

    // Index 1 is PostgreSQL here, 2 is SQLite and 0 is MariaDB, which is the kind of the
    // remembered entry.
    kind->setCurrentIndex(1);  // as the user's choice does: the index changes, then activated
    emit kind->activated(1);
    const Dbfields fields = dialog.Fields();
    EXPECT_EQ(fields.kind, Dbkind::Postgresql);
    EXPECT_EQ(fields.port, 0u) << "PostgreSQL's default, not MariaDB's port";
    EXPECT_EQ(fields.socket, "");
    EXPECT_EQ(fields.host, "db.example") << "the host may well be the same";
    EXPECT_EQ(recent->currentIndex(), 0) << "(new connection)";

    EXPECT_EQ(fields.database, "Skyledger");

    // Between a server and SQLite, the database name and the file do not carry over.
    kind->setCurrentIndex(2);
    // Switching to SQLite puts the default file name "skyledger.db" in place of the server
    // database name. Going back to MariaDB restores "Skyledger".
    emit kind->activated(2);
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("Database"))->text(), "skyledger.db");
    kind->setCurrentIndex(0);
    emit kind->activated(0);
    EXPECT_EQ(dialog.Fields().database, "Skyledger");

    // Choosing the remembered entry again brings back all of it.
    recent->setCurrentIndex(1);
    // Index 0 of Recent is "(new connection)" and index 1 is the remembered entry. Choosing that
    // entry restores its kind and port together.
    emit recent->activated(1);
    EXPECT_EQ(dialog.Fields().kind, Dbkind::Mariadb);
    EXPECT_EQ(dialog.Fields().port, 3307u);
}

TEST_F(Exportdialogtest, ALongMessageMakesTheDialogGrowInsteadOfSqueezingTheFields)
{
    Exportdialog dialog(store, folder.path());
    std::string host = "db";
    for (int i = 0; i < 40; ++i) {
        host += ".very-long-name";
    }
    // The 40 repetitions make a socket path of several hundred characters. The failure message
    // repeats it, which pushes the status above 200 characters.
    dialog.Setfields(Serverfields(Dbkind::Postgresql, "", 0, "", "/nonexistent/folder " + host));
    dialog.show();
    QApplication::processEvents();
    dialog.Testconnection();
    ASSERT_TRUE(Waitforwork(dialog));
    QApplication::processEvents();
    ASSERT_GT(dialog.Statustext().size(), 200) << dialog.Statustext().toStdString();
    // Only the dialog's own visible line edits are checked: none may be squeezed below the height
    // its minimum size hint asks for.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        if (edit->isVisible() && edit->parentWidget() == &dialog) {
            EXPECT_GE(edit->height(), edit->minimumSizeHint().height()) << edit->objectName().toStdString();
        }
    }
    const auto* status = dialog.findChild<QLabel*>(QStringLiteral("Status"));
    // The status label is word-wrapped, so its height must reach heightForWidth at its width. The
    // dialog may grow only up to the screen's available width.
    EXPECT_GE(status->height(), status->heightForWidth(status->width())) << "the whole message shows";
    EXPECT_LE(dialog.frameGeometry().width(), dialog.screen()->availableGeometry().width());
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
        ASSERT_TRUE(Waitforwork(dialog));
        ASSERT_EQ(Count(database, "payloads"), static_cast<long long>(store.size()));
    }

    // A store large enough that the load runs for a while.
    std::string big = Readtextfile(Sample);
    // Drops the first two lines of the sample and keeps the rest, so that only the following lines
    // are appended 6000 times.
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
    // Fires every 20 ms while Waitforwork turns the loop. It cancels the progress dialog once that
    // exists, and only once. If it never fires, the loop was blocked during the export.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* progress = dialog.findChild<QProgressDialog*>(QStringLiteral("Exportprogress"));
            progress != nullptr && !cancelled) {
            progress->cancel();
            cancelled = true;
        }
    });
    canceller.start(20);
    dialog.Exportnow();
    // Exportnow returns while the export still runs, so the timer's events can be handled during
    // the wait below.
    EXPECT_TRUE(dialog.Working()) << "the export runs on its worker after the call";
    ASSERT_TRUE(Waitforwork(dialog));

    EXPECT_TRUE(cancelled) << "the events stopped while the export ran";
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Statustext().startsWith(QStringLiteral("Export cancelled"))) << dialog.Statustext().toStdString();
    // The count equals the first, small store's size, so the cancelled load left the earlier rows
    // in place.
    EXPECT_EQ(Count(database, "payloads"), static_cast<long long>(store.size()));
}

TEST_F(Exportdialogtest, AFailureIsShownWithThePasswordMasked)
{
    Exportdialog dialog(store, folder.path());
    // The host is empty and the folder is given as a socket. The failure text below shows it as
    // the host= parameter, with the password replaced by ****.
    dialog.Setfields(Dbfields{Dbkind::Postgresql, "", 0, "loader", "hunter2", "sky", "/nonexistent/folder", "", ""});
    dialog.Testconnection();
    ASSERT_TRUE(Waitforwork(dialog));
    const std::string status = dialog.Statustext().toStdString();
    EXPECT_NE(status.find("cannot connect to postgresql://loader:****@/sky?host=/nonexistent/folder"),
              std::string::npos)
        << status;
    EXPECT_EQ(status.find("hunter2"), std::string::npos) << status;

    dialog.Setfields(Dbfields{Dbkind::Mariadb, "h", 0, "", "", "Skyledger", "", "", ""});
    // 99999 is outside 1 to 65535, so the export fails on the typed port. Since nothing ever
    // connected, connections.ini is never written.
    dialog.findChild<QLineEdit*>(QStringLiteral("Port"))->setText(QStringLiteral("99999"));
    dialog.Exportnow();
    ASSERT_TRUE(Waitforwork(dialog));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_NE(dialog.Statustext().indexOf(QStringLiteral("is not a number from 1 to 65535")), -1);
    EXPECT_FALSE(std::filesystem::exists(folder / "connections.ini")) << "only working connections are kept";
}

TEST(Exportmenu, FollowsExportAsSql)
{
    // The default Foldersettings are enough to build the window and read its menu entries.
    Tskyledgerkonvert window(Foldersettings{});
    QAction* sql = window.Menuentry(QStringLiteral("ExportasSQL1"));
    QAction* database = window.Menuentry(QStringLiteral("ExporttoDatabase1"));
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->text(), QStringLiteral("Export to Database\u2026"));
    // The database entry follows the enabled state of "ExportasSQL1". It starts disabled and
    // becomes enabled as soon as that entry is.
    EXPECT_FALSE(database->isEnabled());
    sql->setEnabled(true);
    EXPECT_TRUE(database->isEnabled());
}

} // namespace
} // namespace skyledger
