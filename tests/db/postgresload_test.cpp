// Loads into PostgreSQL (the private server of scripts/postgres.sh) as other sessions and a bad
// network see them: readers during the swap, a session holding a lock, a deadlock, a loopback
// proxy that stalls or cuts the connection; the database made when it is missing; leftovers of
// killed loads; foreign keys of the user's own tables; passwords in every form.
#include "common/textfile.h"
#include "db/databaseload.h"
#include "db/dburl.h"
#include "import/reader.h"

#include "tests/db/dbtestsupport.h"
#include "tests/robustness/childprocess.h"
#include "tests/support/launchlines.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace skyledger {
namespace {

using test::Environment;
using test::Fixture;
using test::Row;
using test::Rows;
using test::Sample;
using namespace std::chrono_literals;

bool Waitfor(const std::function<bool()>& condition)
{
    return test::Waitfor(condition, 30s);
}

/// One connection of a test's own.
class Pg {
public:
    explicit Pg(const std::string& url) : connection_(PQconnectdb(url.c_str()), PQfinish)
    {
        if (PQstatus(connection_.get()) != CONNECTION_OK) {
            throw std::runtime_error("cannot connect to " + url + ": " + PQerrorMessage(connection_.get()));
        }
    }
    Rows Query(const std::string& sql)
    {
        const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection_.get(), sql.c_str()), PQclear);
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            throw std::runtime_error(sql + ": " + PQerrorMessage(connection_.get()));
        }
        Rows rows;
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            Row& row = rows.emplace_back();
            for (int c = 0; c < PQnfields(result.get()); ++c) {
                row.emplace_back(PQgetisnull(result.get(), r, c) ? "NULL" : PQgetvalue(result.get(), r, c));
            }
        }
        return rows;
    }
    void Execute(const std::string& sql) { (void)Query(sql); }
    std::string Value(const std::string& sql)
    {
        const Rows rows = Query(sql);
        return rows.empty() ? "none" : rows[0][0];
    }

    Pg(const Pg&) = delete;
    Pg& operator=(const Pg&) = delete;

private:
    std::unique_ptr<PGconn, void (*)(PGconn*)> connection_;
};

/// A TCP port on loopback that forwards to the server's Unix socket, and that stalls (forwards
/// nothing more, keeps the connection open) or cuts (closes both sides) each connection once the
/// client has sent more than `after` bytes on it.
class Proxy {
public:
    enum class Mode { Stall, Cut };

    Proxy(std::string socket, Mode mode, std::size_t after) : socket_(std::move(socket)), mode_(mode), after_(after)
    {
        const test::Loopbacklistener listener = test::Listenonloopback(16, "cannot listen on loopback", SOCK_CLOEXEC);
        listener_ = listener.fd;
        port_ = listener.port;
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;
    ~Proxy()
    {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        for (const Pair& pair : pairs_) {
            ::close(pair.client);
            ::close(pair.server);
        }
        ::close(listener_);
        ::close(stop_);
    }
    [[nodiscard]] int Port() const noexcept { return port_; }
    /// Connections that stalled or were cut so far.
    [[nodiscard]] int Stopped() const noexcept { return stopped_; }

private:
    struct Pair {
        int client;
        int server;
        std::size_t sent = 0;
        bool stalled = false;
    };

    static bool Writeall(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void Run()
    {
        char buffer[65536];
        while (true) {
            std::vector<pollfd> fds{{stop_, POLLIN, 0}, {listener_, POLLIN, 0}};
            std::vector<std::pair<std::size_t, bool>> owners;  // pair, and whether the client side
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                if (!pairs_[i].stalled) {
                    fds.push_back({pairs_[i].client, POLLIN, 0});
                    owners.emplace_back(i, true);
                    fds.push_back({pairs_[i].server, POLLIN, 0});
                    owners.emplace_back(i, false);
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                continue;
            }
            if (fds[0].revents != 0) {
                return;
            }
            if (fds[1].revents != 0) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                socket_.copy(address.sun_path, sizeof address.sun_path - 1);
                if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    pairs_.push_back({client, server});
                } else {
                    ::close(client);
                    ::close(server);
                }
                continue;
            }
            std::vector<std::size_t> closing;
            for (std::size_t f = 2; f < fds.size(); ++f) {
                if (fds[f].revents == 0) {
                    continue;
                }
                const auto [index, fromclient] = owners[f - 2];
                Pair& pair = pairs_[index];
                if (pair.stalled || std::ranges::find(closing, index) != closing.end()) {
                    continue;
                }
                const ssize_t n = ::read(fds[f].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    closing.push_back(index);
                    continue;
                }
                if (fromclient && pair.sent + static_cast<std::size_t>(n) > after_) {
                    ++stopped_;
                    if (mode_ == Mode::Cut) {
                        closing.push_back(index);
                    } else {
                        pair.stalled = true;
                    }
                    continue;
                }
                if (fromclient) {
                    pair.sent += static_cast<std::size_t>(n);
                }
                if (!Writeall(fromclient ? pair.server : pair.client, buffer, static_cast<std::size_t>(n))) {
                    closing.push_back(index);
                }
            }
            std::ranges::sort(closing, std::greater<>());
            for (const std::size_t index : closing) {
                ::close(pairs_[index].client);
                ::close(pairs_[index].server);
                pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
    }

    std::string socket_;
    Mode mode_;
    std::size_t after_;
    int listener_ = -1;
    int stop_ = -1;
    int port_ = 0;
    std::atomic<int> stopped_{0};
    std::vector<Pair> pairs_;
    std::thread thread_;
};

/// A log of `launches` launches with one payload each.
std::string Biglog(int launches)
{
    std::vector<std::string> lines{"# Many launches", test::Publishedheader()};
    for (int i = 0; i < launches; ++i) {
        const std::string id = "2031-" + std::to_string(100 + i % 900);
        const std::string cospar = id + "A";
        const std::string name = "Payload number " + std::to_string(i);
        lines.push_back(test::Publishedline{id, "2031 May  1", "1200", cospar, name, "", "S" + std::to_string(i),
                                            "Vehicle", "N" + std::to_string(i), "Site", "S", "Ref"}
                            .Text());
    }
    return test::Linelist(lines).Text();
}

class Postgresload : public testing::Test {
protected:
    void SetUp() override
    {
        server_ = Environment("SKYLEDGER_POSTGRES_URL");
        if (server_.empty()) {
            GTEST_SKIP() << "SKYLEDGER_POSTGRES_URL is not set: run the tests under scripts/postgres.sh run";
        }
        socketfolder_ = Environment("SKYLEDGER_POSTGRES_SOCKET");
        port_ = Environment("SKYLEDGER_POSTGRES_PORT");
        admin_.emplace(server_);
        database_ = Freshname();
        admin_->Execute("CREATE DATABASE " + database_);
        url_ = Urlof(database_);
        db_.emplace(url_);
    }
    void TearDown() override
    {
        db_.reset();
        if (admin_) {
            for (const std::string& name : names_) {
                admin_->Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            }
        }
    }

    /// A database name of this test, dropped at its end.
    std::string Freshname()
    {
        names_.push_back(test::Freshname("p"));
        return names_.back();
    }
    [[nodiscard]] std::string Urlof(const std::string& database) const
    {
        return "postgresql:///" + database + "?host=" + socketfolder_ + "&port=" + port_ + "&user=postgres";
    }
    [[nodiscard]] std::string Socketfile() const { return socketfolder_ + "/.s.PGSQL." + port_; }
    bool Databaseexists(const std::string& name)
    {
        return !admin_->Query("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").empty();
    }

    test::Childresult Cli(const std::vector<std::string>& arguments, std::vector<std::string> before = {})
    {
        return test::Runcli(folder_.path(), arguments, std::move(before));
    }
    test::Childresult Load(const std::string& input, const std::string& url = {})
    {
        return Cli({"-q", "--db", url.empty() ? url_ : url, input});
    }
    std::string Count(const char* table) { return db_->Value(std::string("SELECT count(*) FROM ") + table); }
    std::filesystem::path Logfile(const std::string& name, const std::string& text)
    {
        return test::Writelog(folder_.path(), name, text);
    }
    Rows Tables()
    {
        return db_->Query("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1");
    }

    std::string server_;
    std::string socketfolder_;
    std::string port_;
    std::string database_;
    std::string url_;
    std::vector<std::string> names_;
    std::optional<Pg> admin_;
    std::optional<Pg> db_;
    test::Tempfolder folder_;
};

// ---- Other sessions -----------------------------------------------------------------------------

// A reader that asks again and again during loads sees the old rows or the new ones: never an
// empty or missing table, never an error.
TEST_F(Postgresload, AReaderSeesTheOldRowsOrTheNewDuringLoads)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    ASSERT_EQ(Load(Sample).exitcode, 0);
    const std::string samplecount = Count("payloads");

    std::atomic<bool> done{false};
    std::mutex mutex;
    std::set<std::string> seen;
    std::string failure;
    std::thread reader([&] {
        try {
            Pg connection(url_);
            while (!done) {
                const std::string count = connection.Value("SELECT count(*) FROM payloads");
                const std::lock_guard lock(mutex);
                seen.insert(count);
            }
        } catch (const std::exception& error) {
            const std::lock_guard lock(mutex);
            failure = error.what();
        }
    });
    for (int load = 0; load < 6; ++load) {
        const auto run = Load(load % 2 == 0 ? Fixture : Sample);
        EXPECT_EQ(run.exitcode, 0) << run.err;
    }
    done = true;
    reader.join();
    EXPECT_EQ(failure, "");
    for (const std::string& count : seen) {
        EXPECT_TRUE(count == "5" || count == samplecount) << "a reader saw " << count << " payloads";
    }
}

// A REPEATABLE READ transaction whose snapshot began before the swap (without touching the
// tables, else the swap waits for it) sees the new rows after it, not empty tables.
TEST_F(Postgresload, AnOlderRepeatableReadSnapshotSeesTheNewRows)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    Pg reader(url_);
    reader.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ");
    reader.Execute("SELECT 1 FROM pg_class LIMIT 1");  // the snapshot is taken here
    const auto run = Load(Sample);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_EQ(reader.Value("SELECT count(*) FROM payloads"), Count("payloads"));
    EXPECT_EQ(reader.Value("SELECT count(*) FROM rocket"), Count("rocket"));
    reader.Execute("COMMIT");
}

// A session that holds a lock on rocket for longer than --timeout: the load says so, changes
// nothing, and the next load (the lock gone) goes through.
TEST_F(Postgresload, ATableLockedByAnotherSessionFailsWithinTheTimeout)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    Pg other(url_);
    other.Execute("BEGIN");
    other.Execute("SELECT count(*) FROM rocket");

    const auto run = Cli({"-q", "--timeout", "1", "--db", url_, Sample});
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find(url_ + ": a table is in use by another session: its lock was not granted within 1 second"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(other.Value("SELECT count(*) FROM payloads"), "5") << "the holder still reads the old rows";
    other.Execute("COMMIT");
    EXPECT_EQ(Count("payloads"), "5");
    EXPECT_EQ(Tables(), (Rows{{"payloads"}, {"rocket"}}));
    EXPECT_EQ(Load(Sample).exitcode, 0);
}

// The scheme is read in any letter case, by libpq as by the URL check before it.
TEST_F(Postgresload, TheSchemeInCapitalsLoads)
{
    for (const std::string scheme : {"POSTGRESQL", "Postgres"}) {
        const std::string url = scheme + url_.substr(url_.find("://"));
        const auto run = Load(Fixture, url);
        EXPECT_EQ(run.exitcode, 0) << url << ": " << run.err;
    }
    EXPECT_EQ(Count("payloads"), "5");
}

// Ctrl+C or SIGTERM while the swap waits for a lock another session holds stops the load at
// once, not when the lock is granted: the tables stay as they were, and nothing of the load stays.
TEST_F(Postgresload, ASignalEndsTheWaitForALock)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        Pg other(url_);
        other.Execute("BEGIN");
        other.Execute("SELECT count(*) FROM rocket");
        test::Child child({SKYLEDGER_CLI, "-q", "--errors", (folder_ / "errors.txt").string(), "--timeout", "600",
                           "--db", url_, Sample},
                          {});
        ASSERT_TRUE(Waitfor([&] {
            return db_->Value("SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = 'rocket'::regclass") !=
                   "0";
        })) << "the load never waited for the lock";
        ASSERT_EQ(::kill(child.pid(), signal), 0);
        const bool stopped = Waitfor([&] { return !child.running(); });
        other.Execute("COMMIT");  // a load still waiting gets its lock now
        const test::Childresult result = child.wait();
        EXPECT_TRUE(stopped) << "the load went on waiting for the lock";
        EXPECT_EQ(result.exitcode, 128 + signal) << result.err;
        EXPECT_NE(result.err.find(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << result.err;
        EXPECT_EQ(Count("payloads"), "5");
        EXPECT_EQ(Tables(), (Rows{{"payloads"}, {"rocket"}}));
    }
}

// A reader that holds payloads and then asks for rocket while the swap holds rocket and waits
// for payloads: the server breaks the deadlock by failing the swap, which is tried again once the
// reader is done.
TEST_F(Postgresload, ASwapThatADeadlockStoppedIsTriedAgain)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    Pg reader(url_);
    reader.Execute("BEGIN");
    reader.Execute("SELECT count(*) FROM payloads");

    test::Child load({SKYLEDGER_CLI, "-q", "--errors", (folder_ / "e.txt").string(), "--db", url_, Sample}, {});
    ASSERT_TRUE(Waitfor([&] {
        return !admin_
                    ->Query("SELECT 1 FROM pg_locks l JOIN pg_stat_activity a USING (pid) WHERE a.datname = '" +
                            database_ + "' AND a.application_name = 'skyledger2sql' AND NOT l.granted")
                    .empty();
    })) << "the swap did not wait for the reader's lock";
    std::string readerfailure;
    try {
        reader.Execute("SELECT count(*) FROM rocket");
    } catch (const std::exception& error) {
        readerfailure = error.what();
    }
    reader.Execute(readerfailure.empty() ? "COMMIT" : "ROLLBACK");
    const auto run = load.wait();
    EXPECT_EQ(readerfailure, "") << "the reader should not be the one the server stops";
    EXPECT_EQ(run.exitcode, 0) << run.err;
    EXPECT_GT(std::stoi(Count("payloads")), 20);
}

// Another table with a foreign key to rocket: the load would have to drop what it refers to. It
// refuses before it changes anything.
TEST_F(Postgresload, AForeignKeyOfAnotherTableMakesTheLoadRefuse)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    db_->Execute("CREATE TABLE mission (id integer primary key, lid integer REFERENCES rocket (lid))");
    db_->Execute("INSERT INTO mission VALUES (1, 2)");

    const auto run = Load(Sample);
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find("(mission refers to rocket); nothing was changed"), std::string::npos) << run.err;
    EXPECT_EQ(Count("payloads"), "5");
    EXPECT_EQ(Tables(), (Rows{{"mission"}, {"payloads"}, {"rocket"}}));
    EXPECT_EQ(db_->Value("SELECT confrelid::regclass::text FROM pg_constraint WHERE conrelid = 'mission'::regclass "
                         "AND contype = 'f'"),
              "rocket");
}

// ---- Bounded waits --------------------------------------------------------------------------------

struct Networkcase {
    const char* name;
    Proxy::Mode mode;
    std::size_t after;  // bytes the client may send on a connection before it stalls or is cut
    const char* message;
};

class Network : public Postgresload, public testing::WithParamInterface<Networkcase> {};

// The proxy fails a connection at start-up or in the middle of the rows: the load ends within
// the timeout (or at once for a cut) with exit status 3, the tables stay, and the next load - the
// stalled connections still open - is not held up by the failed one.
TEST_P(Network, AStalledOrCutConnectionFailsAndBlocksNothing)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const auto log = Logfile("big.txt", Biglog(3000));
    const Networkcase& c = GetParam();
    Proxy proxy(Socketfile(), c.mode, c.after);
    const std::string url = "postgresql://postgres@127.0.0.1:" + std::to_string(proxy.Port()) + "/" + database_ +
                            "?sslmode=disable&gssencmode=disable";

    const auto run = Cli({"-q", "--timeout", "2", "--db", url, log.string()});
    EXPECT_EQ(run.exitcode, 3) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_GT(proxy.Stopped(), 0) << "the proxy did not come into play";
    EXPECT_EQ(Count("payloads"), "5");
    EXPECT_EQ(Tables(), (Rows{{"payloads"}, {"rocket"}}));

    const auto next = Load(log.string());
    EXPECT_EQ(next.exitcode, 0) << next.err;
    EXPECT_EQ(Count("payloads"), "3000");
}

INSTANTIATE_TEST_SUITE_P(
    Postgresql, Network,
    testing::Values(Networkcase{"StallAtStartUp", Proxy::Mode::Stall, 0, "timed out: no answer within 2 seconds"},
                    Networkcase{"StallInTheRows", Proxy::Mode::Stall, 8000, "timed out: the server sent nothing for 2 seconds"},
                    Networkcase{"CutInTheRows", Proxy::Mode::Cut, 8000, "postgresql://postgres@127.0.0.1:"}),
    [](const auto& info) { return std::string(info.param.name); });

// The URL's TLS parameters reach libpq: through a TCP connection to a server without TLS,
// sslmode=require fails and sslmode=disable loads; a CA file that is not there fails verify-ca.
TEST_F(Postgresload, TlsParametersGoToLibpq)
{
    Proxy proxy(Socketfile(), Proxy::Mode::Stall, std::numeric_limits<std::size_t>::max());
    const std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(proxy.Port()) + "/" + database_ +
                             "?gssencmode=disable&";
    const struct {
        const char* parameters;
        int exitcode;
        const char* message;
    } cases[] = {
        {"sslmode=require", 3, "SSL"},
        {"sslmode=verify-ca&sslrootcert=/nonexistent/ca.pem", 3, "/nonexistent/ca.pem"},
        {"sslmode=disable", 0, ""},
    };
    for (const auto& c : cases) {
        const auto run = Cli({"-q", "--timeout", "10", "--db", base + c.parameters, Fixture});
        EXPECT_EQ(run.exitcode, c.exitcode) << c.parameters << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.parameters << ": " << run.err;
    }
    EXPECT_EQ(Count("payloads"), "5");
}

// ---- The database, and what a load leaves -------------------------------------------------------

// A missing database is made by the load and dropped again by a load that fails; Test Connection
// only says that it is missing.
TEST_F(Postgresload, AMissingDatabaseIsMadeByALoadAndOnlyByALoadThatFinishes)
{
    const std::string made = Freshname();
    auto run = Load(Fixture, Urlof(made));
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_EQ(Pg(Urlof(made)).Value("SELECT count(*) FROM payloads"), "5");
    EXPECT_EQ(Pg(Urlof(made)).Value("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = "
                                    "current_database()"),
              "UTF8");

    const std::string failed = Freshname();
    run = Load(Logfile("bad.txt", "#   #\n#  #  #  #\n continuation first\n").string(), Urlof(failed));
    EXPECT_EQ(run.exitcode, 1) << run.err;
    EXPECT_FALSE(Databaseexists(failed));

    const std::string tried = Freshname();
    try {
        Tryconnection(Parsedburl(Urlof(tried)));
        ADD_FAILURE() << "Test Connection of a missing database succeeded";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("the database \"" + tried + "\" does not exist; a load will create it"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(Databaseexists(tried));
    EXPECT_NO_THROW(Tryconnection(Parsedburl(url_)));
}

// A load destroyed without Finish (as on Ctrl+C) leaves the tables as they were, no table of its
// own, and no database it made.
TEST_F(Postgresload, ALoadDestroyedWithoutFinishLeavesNothing)
{
    ASSERT_EQ(Load(Fixture).exitcode, 0);
    const std::string made = Freshname();
    const std::string sample = Readtextfile(Sample);
    const std::string big = Biglog(200000);  // more than a batch: rows are on their way when it ends
    const struct {
        std::string url;
        const std::string& text;
    } cases[] = {{url_, sample}, {Urlof(made), sample}, {url_, big}};
    for (const auto& c : cases) {
        auto load = Opendatabase(Parsedburl(c.url));
        Textsource source(c.text);
        (void)Readlaunchlog(source, load->Consumer());
        load.reset();
    }
    EXPECT_EQ(Count("payloads"), "5");
    EXPECT_EQ(Tables(), (Rows{{"payloads"}, {"rocket"}}));
    EXPECT_FALSE(Databaseexists(made));
}

// What a killed load can leave (a filled fresh table, committed just before its swap) is dropped
// by the next load - but only tables of ours whose load no longer runs, nothing of the user's.
TEST_F(Postgresload, TheNextLoadDropsOnlyWhatKilledLoadsLeft)
{
    const std::string columns = " (pid integer primary key, lid integer)";
    db_->Execute("CREATE TABLE payloads_skyledger_1234" + columns);
    db_->Execute("COMMENT ON TABLE payloads_skyledger_1234 IS 'skyledger2sql load'");
    db_->Execute("CREATE TABLE payloads_skyledger_5678" + columns);
    db_->Execute("COMMENT ON TABLE payloads_skyledger_5678 IS 'skyledger2sql load'");
    db_->Execute("CREATE TABLE payloads_skyledger_9999" + columns);  // the user's: no mark
    db_->Execute("CREATE TABLE rocket_new" + columns);
    Pg running(url_);
    running.Execute("SELECT pg_advisory_lock(5678)");  // as a load that still runs holds it

    const auto run = Load(Fixture);
    ASSERT_EQ(run.exitcode, 0) << run.err;
    EXPECT_EQ(Tables(), (Rows{{"payloads"}, {"payloads_skyledger_5678"}, {"payloads_skyledger_9999"}, {"rocket"},
                              {"rocket_new"}}));
}

// ---- Passwords ------------------------------------------------------------------------------------

class Passwordforms : public Postgresload {
protected:
    void SetUp() override
    {
        Postgresload::SetUp();
        if (IsSkipped()) {
            return;
        }
        admin_->Execute("DO $$ BEGIN CREATE ROLE skyledger_secret LOGIN PASSWORD 'right-one'; "
                        "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
        db_->Execute("GRANT CREATE ON SCHEMA public TO skyledger_secret");
    }
    // The URL of this test's database for the role that must give its password, with `userinfo`
    // after the "//" and `more` after the parameters.
    [[nodiscard]] std::string Secreturl(const std::string& userinfo, const std::string& more) const
    {
        return "postgresql://" + userinfo + "/" + database_ + "?host=" + socketfolder_ + "&port=" + port_ + more;
    }
};

// Every way of writing a password, right or wrong: no message shows it or a piece of it, on
// failure or success.
TEST_F(Passwordforms, NoMessageShowsThePassword)
{
    const struct {
        const char* name;
        std::string url;
        int exitcode;
        std::vector<std::string> secrets;
    } cases[] = {
        {"user part", Secreturl("skyledger_secret:hunter2xyz@", ""), 3, {"hunter2xyz"}},
        {"parameter", Secreturl("skyledger_secret@", "&password=hunter2xyz"), 3, {"hunter2xyz"}},
        {"escaped parameter name", Secreturl("skyledger_secret@", "&%70assword=hunter2xyz"), 3, {"hunter2xyz"}},
        {"upper-case parameter", Secreturl("skyledger_secret@", "&PASSWORD=hunter2xyz"), 2, {"hunter2xyz"}},
        {"bad escape", Secreturl("skyledger_secret:hunt%zzer2xyz@", ""), 2, {"hunt%zzer2xyz", "zzer2xyz"}},
        {"unescaped @", Secreturl("skyledger_secret:hunter@2xyzabc@", ""), 3, {"hunter", "2xyzabc"}},
        {"unescaped ?", Secreturl("skyledger_secret:hunter?2xyzabc@", ""), 3, {"hunter?2xyzabc", "2xyzabc"}},
        {"right password", Secreturl("skyledger_secret:right-one@", ""), 0, {"right-one"}},
        {"right password as parameter", Secreturl("skyledger_secret@", "&%70assword=right-one"), 0, {"right-one"}},
    };
    for (const auto& c : cases) {
        const auto run = Cli({"--db", c.url, Fixture});
        EXPECT_EQ(run.exitcode, c.exitcode) << c.name << ": " << run.err;
        for (const std::string& secret : c.secrets) {
            EXPECT_EQ(run.err.find(secret), std::string::npos) << c.name << ": " << run.err;
        }
        EXPECT_NE(run.err.find("****"), std::string::npos) << c.name << ": " << run.err;
    }
}

// PGPASSWORD and ~/.pgpass, which libpq reads: the ways to keep the password off the command line.
TEST_F(Passwordforms, LibpqTakesThePasswordFromTheEnvironmentOrThePasswordFile)
{
    const auto home = folder_ / "home";
    std::filesystem::create_directories(home);
    test::Writetext(home / ".pgpass", "*:*:*:skyledger_secret:right-one\n");
    std::filesystem::permissions(home / ".pgpass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string url = Secreturl("skyledger_secret@", "");
    const std::string emptyhome = "HOME=" + (folder_ / "empty").string();
    const struct {
        const char* name;
        std::vector<std::string> environment;
        int exitcode;
    } cases[] = {
        {"PGPASSWORD", {"/usr/bin/env", emptyhome, "PGPASSWORD=right-one"}, 0},
        {"password file", {"/usr/bin/env", "-u", "PGPASSWORD", "HOME=" + home.string()}, 0},
        {"neither", {"/usr/bin/env", "-u", "PGPASSWORD", emptyhome}, 3},
    };
    for (const auto& c : cases) {
        const auto run = Cli({"-q", "--db", url, Fixture}, c.environment);
        EXPECT_EQ(run.exitcode, c.exitcode) << c.name << ": " << run.err;
    }
}

// Runs the command line on a terminal of its own, answers the password prompt with `answer`
// and gives back the exit status and everything the terminal showed.
std::pair<int, std::string> Runonterminal(const std::vector<std::string>& args, const std::string& answer)
{
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    bool answered = false;
    char buffer[4096];
    while (true) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 60000) <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO: the child closed the terminal
        }
        shown.append(buffer, static_cast<std::size_t>(n));
        if (!answered && shown.find(": ") != std::string::npos && shown.find("Password for ") != std::string::npos) {
            const std::string line = answer + "\n";
            (void)!::write(master, line.data(), line.size());
            answered = true;
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown};
}

// -W asks at the terminal, without echo; the answer wins over the environment.
TEST_F(Passwordforms, PasswordPromptAsksAtTheTerminal)
{
    const std::string url = Secreturl("skyledger_secret@", "");
    for (const auto& [answer, exitcode] : {std::pair<std::string, int>{"right-one", 0}, {"wrong-one", 3}}) {
        const auto [status, shown] = Runonterminal(
            {"/usr/bin/env", "PGPASSWORD=not-this", SKYLEDGER_CLI, "-q", "-W", "--errors",
             (folder_ / "e.txt").string(), "--db", url, Fixture},
            answer);
        EXPECT_EQ(status, exitcode) << shown;
        EXPECT_NE(shown.find("Password for " + url + ": "), std::string::npos) << shown;
        EXPECT_EQ(shown.find(answer), std::string::npos) << "echoed: " << shown;
    }
    EXPECT_EQ(Count("payloads"), "5");

    const auto run = Cli({"-W", "--db", url, Fixture});  // no terminal: standard streams are files
    EXPECT_EQ(run.exitcode, 2) << run.err;
    EXPECT_NE(run.err.find("--password-prompt needs a terminal"), std::string::npos) << run.err;
}

// While the program runs, its command line (what ps shows other users) holds no password.
TEST(Commandline, ThePasswordIsWipedFromTheCommandLine)
{
    test::Tempfolder folder;
    for (const std::string url : {"postgresql://u:hunter2@/x?host=/nonexistent/folder&password=hunter3",
                                  "mariadb://root:hunter2@127.0.0.1:1/x"}) {
        const auto fifo = folder / "pipe";
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        test::Child child({SKYLEDGER_CLI, "-q", "--errors", (folder / "e.txt").string(), "--db", url, fifo.string()},
                          {});
        // The program waits to open its input (a pipe no one writes yet) after it read its options.
        std::string cmdline;
        Waitfor([&] {
            std::ifstream file("/proc/" + std::to_string(child.pid()) + "/cmdline", std::ios::binary);
            cmdline.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            return cmdline.find("--db") != std::string::npos && cmdline.find("hunter") == std::string::npos;
        });
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ::close(writer);
        (void)child.wait();
        EXPECT_EQ(cmdline.find("hunter"), std::string::npos) << url;
        EXPECT_NE(cmdline.find("--db"), std::string::npos) << url;
    }
}

} // namespace
} // namespace skyledger
