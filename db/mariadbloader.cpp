#include "mariadbloader.h"

#include "sql/sqlscript.h"

#include <mysql.h>
#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace skyledger {

namespace {

constexpr std::string_view Newsuffix = "_new";
constexpr std::string_view Oldsuffix = "_old";

// Leftovers of an earlier run that stopped before its swap or its clean-up.
constexpr std::string_view Dropleftovers =
    "DROP TABLE IF EXISTS payloads_new, rocket_new, payloads_old, rocket_old";

std::string Quotedname(std::string_view name)
{
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`') {
            quoted += c;
        }
    }
    return quoted + "`";
}

// LOAD DATA LOCAL INFILE reads the batch from memory through these callbacks.
struct Infile {
    std::string_view rest;
};

int Infileinit(void** state, const char*, void* userdata)
{
    *state = userdata;
    return 0;
}

int Infileread(void* state, char* buffer, unsigned int length)
{
    auto* infile = static_cast<Infile*>(state);
    const std::size_t n = std::min<std::size_t>(length, infile->rest.size());
    std::memcpy(buffer, infile->rest.data(), n);
    infile->rest.remove_prefix(n);
    return static_cast<int>(n);
}

void Infileend(void*) {}

int Infileerror(void*, char* message, unsigned int length)
{
    std::strncpy(message, "the rows could not be read", length);
    if (length > 0) {
        message[length - 1] = '\0';
    }
    return CR_UNKNOWN_ERROR;
}

// The LOAD DATA statement of a table; Success goes through a variable, since LOAD DATA would take
// the character "0" as the bit pattern of its code.
std::string Loadstatement(Table table)
{
    std::string statement = "LOAD DATA LOCAL INFILE 'batch' INTO TABLE " + std::string(Tablename(table)) +
                            std::string(Newsuffix) +
                            " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' "
                            "LINES TERMINATED BY '\\n' (";
    bool first = true;
    for (const Column& column : Columns) {
        if (column.table != table) {
            continue;
        }
        statement += first ? "" : ", ";
        first = false;
        statement += column.source == Source::Flag ? std::string("@flag") : std::string(column.name);
    }
    statement += ")";
    if (table == Table::Rocket) {
        statement += " SET Success = CAST(@flag AS UNSIGNED)";
    }
    return statement;
}

struct Closer {
    void operator()(MYSQL* connection) const noexcept { mysql_close(connection); }
};
using Connection = std::unique_ptr<MYSQL, Closer>;

Connection Connect(const Dburl& url)
{
    Connection connection(mysql_init(nullptr));
    if (connection == nullptr) {
        throw Dbfailure(Failuretext(url.shown, "out of memory"));
    }
    MYSQL* mysql = connection.get();
    // The [client] group of the option files, as the mariadb client reads it: user, password,
    // host, socket and port that the URL leaves open.
    mysql_optionsv(mysql, MYSQL_READ_DEFAULT_GROUP, "client");
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned int timeout = 30;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const my_bool localinfile = 1;
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &localinfile);

    const char* password = nullptr;
    if (url.password) {
        password = url.password->c_str();
    } else if (const char* environment = std::getenv("MYSQL_PWD")) {
        password = environment;
    }
    const auto text = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
    if (mysql_real_connect(mysql, text(url.host), text(url.user), password, nullptr, url.port, text(url.socket),
                           CLIENT_LOCAL_FILES) == nullptr) {
        throw Dbfailure(Failuretext("cannot connect to " + url.shown, mysql_error(mysql)));
    }
    // The database is made when it is missing, and only then.
    if (mysql_select_db(mysql, url.database.c_str()) != 0) {
        if (mysql_errno(mysql) != ER_BAD_DB_ERROR) {
            throw Dbfailure(Failuretext(url.shown, mysql_error(mysql)));
        }
        const std::string create = "CREATE DATABASE IF NOT EXISTS " + Quotedname(url.database) +
                                   " CHARACTER SET utf8mb4";
        if (mysql_real_query(mysql, create.data(), create.size()) != 0 ||
            mysql_select_db(mysql, url.database.c_str()) != 0) {
            throw Dbfailure(Failuretext(url.shown, mysql_error(mysql)));
        }
    }
    return connection;
}

} // namespace

/// Runs the statements of one connection on a thread of its own, one job after the other; the
/// first failure is kept and thrown to whoever posts or waits next.
class Mariadbloader::Channel {
public:
    Channel(const Dburl& url, std::string shown) : shown_(std::move(shown)), connection_(Connect(url))
    {
        thread_ = std::thread([this] { Run(); });
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel()
    {
        {
            std::unique_lock lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    /// Hands `job` to the thread once the job before is done. Throws the failure of a job before.
    void Post(std::function<void()> job)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        Rethrow();
        job_ = std::move(job);
        changed_.notify_all();
    }
    /// Waits for the jobs posted. Throws the first failure.
    void Wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        Rethrow();
    }
    /// Waits, then runs `statement` on this thread, ignoring a failure: for cleaning up.
    void Tryexecute(std::string_view statement) noexcept
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        (void)mysql_real_query(connection_.get(), statement.data(), statement.size());
    }

    // On the channel's thread, inside a job: throw Dbfailure.
    void Execute(std::string_view statement)
    {
        MYSQL* mysql = connection_.get();
        if (mysql_real_query(mysql, statement.data(), statement.size()) != 0) {
            Fail();
        }
        // A statement that gives rows leaves them unread otherwise.
        if (MYSQL_RES* result = mysql_store_result(mysql)) {
            mysql_free_result(result);
        }
    }
    /// The first value of the first row of `query`, "" for none or NULL.
    std::string Scalar(std::string_view query)
    {
        MYSQL* mysql = connection_.get();
        if (mysql_real_query(mysql, query.data(), query.size()) != 0) {
            Fail();
        }
        MYSQL_RES* result = mysql_store_result(mysql);
        if (result == nullptr) {
            Fail();
        }
        std::string value;
        if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[0] != nullptr) {
            value = row[0];
        }
        mysql_free_result(result);
        return value;
    }
    bool Tableexists(std::string_view name)
    {
        MYSQL* mysql = connection_.get();
        const std::string query =
            "SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '" +
            std::string(name) + "'";
        if (mysql_real_query(mysql, query.data(), query.size()) != 0) {
            Fail();
        }
        MYSQL_RES* result = mysql_store_result(mysql);
        if (result == nullptr) {
            Fail();
        }
        const bool exists = mysql_num_rows(result) > 0;
        mysql_free_result(result);
        return exists;
    }
    void Load(Table table, std::string_view text, std::size_t rows)
    {
        MYSQL* mysql = connection_.get();
        Infile infile{text};
        mysql_set_local_infile_handler(mysql, Infileinit, Infileread, Infileend, Infileerror, &infile);
        const std::string statement = Loadstatement(table);
        if (mysql_real_query(mysql, statement.data(), statement.size()) != 0) {
            Fail();
        }
        // LOAD DATA LOCAL turns what INSERT refuses into warnings and skips rows with a duplicate
        // key: either is a failure here, as it is for the script.
        const auto loaded = mysql_affected_rows(mysql);
        if (mysql_warning_count(mysql) == 0 && loaded == rows) {
            return;
        }
        std::string reason = "table " + std::string(Tablename(table));
        if (loaded != rows) {
            reason += ": " + std::to_string(loaded) + " of " + std::to_string(rows) + " rows loaded";
        }
        const std::string_view show = "SHOW WARNINGS LIMIT 1";
        if (mysql_real_query(mysql, show.data(), show.size()) == 0) {
            if (MYSQL_RES* result = mysql_store_result(mysql)) {
                if (MYSQL_ROW row = mysql_fetch_row(result); row != nullptr && row[2] != nullptr) {
                    reason += ": ";
                    reason += row[2];
                }
                mysql_free_result(result);
            }
        }
        throw Dbfailure(Failuretext(shown_, reason));
    }

private:
    [[noreturn]] void Fail() const { throw Dbfailure(Failuretext(shown_, mysql_error(connection_.get()))); }

    void Rethrow()
    {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return job_ || stop_; });
            if (!job_) {
                return;
            }
            lock.unlock();
            std::exception_ptr failure;
            if (!failure_) {
                try {
                    (*job_)();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure) {
                failure_ = failure;
            }
            job_.reset();
            changed_.notify_all();
        }
    }

    std::string shown_;
    Connection connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::function<void()>> job_;
    std::exception_ptr failure_;
    bool stop_ = false;
    std::thread thread_;
};

void Mariadbloader::Tryconnection(const Dburl& url, [[maybe_unused]] const Loadoptions& options)
{
    (void)Connect(url);
}

Mariadbloader::Mariadbloader(const Dburl& url, [[maybe_unused]] const Loadoptions& options)
    : shown_(url.shown),
      rocket_(std::make_unique<Channel>(url, url.shown)),
      payloads_(std::make_unique<Channel>(url, url.shown))
{
    rocket_->Post([this] {
        // One load at a time into a database: a second would take the first one's new tables for
        // leftovers. The lock is the server's and goes with the connection.
        if (rocket_->Scalar("SELECT GET_LOCK(CONCAT('skyledger load ', DATABASE()), 5)") != "1") {
            throw Dbfailure(Failuretext(shown_, "another load into this database is running"));
        }
        rocket_->Execute(Dropleftovers);
        // The foreign key comes after the data: checked row by row it would triple the load's time.
        for (const Table table : {Table::Rocket, Table::Payloads}) {
            rocket_->Execute(Tabledefinition(Sqldialect::MySQL, table, Newsuffix, false) +
                             " DEFAULT CHARSET=utf8mb4");
        }
    });
    rocket_->Wait();
}

Mariadbloader::~Mariadbloader()
{
    if (!finished_) {
        // Best effort: the next run clears whatever is left.
        payloads_->Tryexecute("SELECT 1");
        rocket_->Tryexecute("DROP TABLE IF EXISTS payloads_new, rocket_new");
    }
}

void Mariadbloader::Send(Table table, const Tsvrows& rows)
{
    Channel& channel = table == Table::Rocket ? *rocket_ : *payloads_;
    auto text = std::make_shared<std::string>(rows.Text());
    channel.Post([&channel, table, text, count = rows.Rows()] { channel.Load(table, *text, count); });
}

void Mariadbloader::Finish()
{
    Flush();
    if (Payloadsbeforeanylaunch() > 0) {
        // The script's foreign key would refuse these rows.
        throw Dbfailure(Failuretext(shown_, std::to_string(Payloadsbeforeanylaunch()) +
                                                " payloads belong to no launch (foreign key lid)"));
    }
    // The indexes of each table are built in one pass over it as soon as its rows are in, both
    // tables side by side; then the foreign key, which every payload's launch satisfies (see
    // above), is added without reading the rows again.
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        Channel& channel = table == Table::Rocket ? *rocket_ : *payloads_;
        std::string alter = "ALTER TABLE " + std::string(Tablename(table)) + std::string(Newsuffix) + " ";
        if (table == Table::Payloads) {
            alter += "ADD INDEX lid (lid), ";
        }
        for (const Index& index : Indexes) {
            if (index.table == table) {
                alter += "ADD INDEX " + std::string(index.name) + " (" + std::string(Info(index.field).name) + "), ";
            }
        }
        alter += "ALGORITHM=INPLACE";
        channel.Post([&channel, alter] { channel.Execute(alter); });
    }
    rocket_->Wait();
    payloads_->Wait();

    rocket_->Post([this] {
        Channel& channel = *rocket_;
        channel.Execute("SET SESSION foreign_key_checks = 0");
        channel.Execute("ALTER TABLE payloads_new ADD FOREIGN KEY (lid) REFERENCES rocket_new (Lid), "
                        "ALGORITHM=INPLACE");
        channel.Execute("SET SESSION foreign_key_checks = 1");
        std::string rename;
        for (const Table table : {Table::Rocket, Table::Payloads}) {
            const std::string name(Tablename(table));
            if (channel.Tableexists(name)) {
                rename += (rename.empty() ? "" : ", ") + name + " TO " + name + std::string(Oldsuffix);
            }
        }
        for (const Table table : {Table::Rocket, Table::Payloads}) {
            const std::string name(Tablename(table));
            rename += (rename.empty() ? "" : ", ") + name + std::string(Newsuffix) + " TO " + name;
        }
        // One statement: another session sees the old tables or the new ones, never a mix.
        channel.Execute("RENAME TABLE " + rename);
        finished_ = true;
        channel.Execute("DROP TABLE IF EXISTS payloads_old");
        channel.Execute("DROP TABLE IF EXISTS rocket_old");
    });
    rocket_->Wait();
}

} // namespace skyledger
