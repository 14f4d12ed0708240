#include "mariadbloader.h"

#include "common/interrupt.h"
#include "sql/sqlscript.h"

#include <mysql.h>
#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace skyledger {

namespace {

using Clock = std::chrono::steady_clock;
using Resultrows = std::vector<std::vector<std::string>>;

// The load's own tables: rocket_skyledger_new_TOKEN while it fills them, the user's former
// tables rocket_skyledger_old_TOKEN between the swap and their drop.
constexpr std::string_view Newmark = "_skyledger_new_";
constexpr std::string_view Oldmark = "_skyledger_old_";
constexpr std::size_t Tokenlength = 16;

std::string Newtoken()
{
    std::random_device random;
    std::mt19937_64 generator((std::uint64_t{random()} << 32) ^ random() ^
                              static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
    static constexpr std::string_view Hex = "0123456789abcdef";
    std::string token;
    std::uint64_t bits = generator();
    for (std::size_t i = 0; i < Tokenlength; ++i, bits >>= 4) {
        token += Hex[bits & 15];
    }
    return token;
}

std::string Ownname(Table table, std::string_view mark, std::string_view token)
{
    return std::string(Tablename(table)) + std::string(mark) + std::string(token);
}

std::string Tablecomment(std::string_view token)
{
    return "skyledger load " + std::string(token);
}

// The token of a name NAME_skyledger_new_TOKEN or NAME_skyledger_old_TOKEN of either table, or "".
std::string Tokenof(std::string_view name, std::string_view mark)
{
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        const std::string head = std::string(Tablename(table)) + std::string(mark);
        if (name.size() == head.size() + Tokenlength && name.starts_with(head) &&
            std::ranges::all_of(name.substr(head.size()),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
            return std::string(name.substr(head.size()));
        }
    }
    return {};
}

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

// A string literal of a text without backslashes (a quote doubled, which every sql_mode reads).
std::string Quotedtext(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += c;
        }
    }
    return quoted + "'";
}

// A server's text for a message: one line, control characters as "?", at most 200 bytes.
std::string Printable(std::string_view text)
{
    std::string out(text.substr(0, 200));
    std::ranges::replace_if(out, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    return text.size() > 200 ? out + "..." : out;
}

// Every LOCAL INFILE request of the server goes through this gate, for the connection's whole
// life: it serves the batch in memory that the running LOAD DATA statement of ours named, once,
// and refuses any other request, which fails that statement.
struct Infilegate {
    std::string offered;  // the name our running statement gave; empty: none
    std::string_view rest;
    std::string refused;  // what the server asked for in vain
};

int Infileinit(void** state, const char* filename, void* userdata)
{
    auto* gate = static_cast<Infilegate*>(userdata);
    *state = gate;
    const std::string_view asked = filename != nullptr ? filename : "";
    if (gate->offered.empty() || asked != gate->offered) {
        gate->refused = Printable(asked);
        return 1;
    }
    gate->offered.clear();
    return 0;
}

int Infileread(void* state, char* buffer, unsigned int length)
{
    auto* gate = static_cast<Infilegate*>(state);
    const std::size_t n = std::min<std::size_t>(length, gate->rest.size());
    std::memcpy(buffer, gate->rest.data(), n);
    gate->rest.remove_prefix(n);
    return static_cast<int>(n);
}

void Infileend(void*) {}

std::string Refusedtext(const Infilegate& gate)
{
    return "the server asked for the local file \"" + gate.refused +
           "\", which this load does not send; the load was stopped";
}

int Infileerror(void* state, char* message, unsigned int length)
{
    const auto* gate = static_cast<const Infilegate*>(state);
    const std::string text = gate != nullptr && !gate->refused.empty() ? Refusedtext(*gate) : "the rows could not be read";
    if (length > 0) {
        std::snprintf(message, length, "%s", text.c_str());
    }
    return CR_UNKNOWN_ERROR;
}

// The LOAD DATA statement of a table; Success goes through a variable, since LOAD DATA would take
// the character "0" as the bit pattern of its code.
std::string Loadstatement(Table table, std::string_view token, std::string_view batch)
{
    std::string statement = "LOAD DATA LOCAL INFILE " + Quotedtext(batch) + " INTO TABLE " +
                            Ownname(table, Newmark, token) +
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

unsigned Seconds(const Loadoptions& options)
{
    return static_cast<unsigned>(std::max<long long>(1, options.timeout.count()));
}

// "1 second", "30 seconds": as the PostgreSQL loader's messages say it.
std::string Secondstext(unsigned seconds)
{
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// How long the client waits for an answer: the timeout and a margin, so that the server's own
// answer to a lock wait of the timeout arrives first.
unsigned Answerseconds(const Loadoptions& options)
{
    return Seconds(options) + 2;
}

/// One connection to the server, with its infile gate. Not for two threads at once.
class Link {
public:
    /// Connects; makes the database when it is missing and `create` says so (`created` tells).
    Link(const Dburl& url, const Loadoptions& options, bool create, bool* created = nullptr)
        : shown_(url.shown), options_(options), connection_(mysql_init(nullptr)), mysql_(connection_.get())
    {
        if (mysql_ == nullptr) {
            throw Dbfailure(Failuretext(url.shown, "out of memory"));
        }
        // The [client] group of the option files, as the mariadb client reads it: user, password,
        // host, socket and port that the URL leaves open.
        mysql_optionsv(mysql_, MYSQL_READ_DEFAULT_GROUP, "client");
        mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        const unsigned connect = Seconds(options);
        const unsigned answer = Answerseconds(options);
        mysql_optionsv(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
        mysql_optionsv(mysql_, MYSQL_OPT_READ_TIMEOUT, &answer);
        mysql_optionsv(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &answer);
        const unsigned int localinfile = 1;  // the library reads an unsigned int
        mysql_optionsv(mysql_, MYSQL_OPT_LOCAL_INFILE, &localinfile);
        mysql_set_local_infile_handler(mysql_, Infileinit, Infileread, Infileend, Infileerror, &gate_);
        Settls(url);

        const char* password = nullptr;
        if (url.password) {
            password = url.password->c_str();
        } else if (const char* environment = std::getenv("MYSQL_PWD")) {
            password = environment;
        }
        const auto text = [](const std::string& value) { return value.empty() ? nullptr : value.c_str(); };
        const auto start = Clock::now();
        if (mysql_real_connect(mysql_, text(url.host), text(url.user), password, nullptr, url.port, text(url.socket),
                               CLIENT_LOCAL_FILES) == nullptr) {
            const bool timedout = Clock::now() - start >= std::chrono::seconds(connect) - std::chrono::milliseconds(500);
            throw Dbfailure(Failuretext("cannot connect to " + url.shown,
                                        timedout ? "timed out: no answer within " + Secondstext(connect) + " (" +
                                                       mysql_error(mysql_) + ")"
                                                 : std::string(mysql_error(mysql_))));
        }
        Checktls(url);
        // Every wait on the server is bounded: a lock another session holds, and on the server's
        // side a client that went silent (the load's connections ping while they wait for rows).
        const std::string wait = std::to_string(Seconds(options));
        const std::string silence = std::to_string(Answerseconds(options));
        Execute("SET SESSION lock_wait_timeout = " + wait + ", innodb_lock_wait_timeout = " + wait +
                ", net_read_timeout = " + silence + ", net_write_timeout = " + silence + ", wait_timeout = " + silence);

        if (mysql_select_db(mysql_, url.database.c_str()) == 0) {
            return;
        }
        if (mysql_errno(mysql_) != ER_BAD_DB_ERROR) {
            Fail();
        }
        if (!create) {
            throw Dbfailure(Failuretext(url.shown, "the database \"" + Printable(url.database) +
                                                       "\" does not exist; a load will create it"));
        }
        const std::string make = "CREATE DATABASE " + Quotedname(url.database) + " CHARACTER SET utf8mb4";
        if (mysql_real_query(mysql_, make.data(), make.size()) != 0) {
            if (mysql_errno(mysql_) != ER_DB_CREATE_EXISTS) {
                Fail();
            }
        } else if (created != nullptr) {
            *created = true;
        }
        if (mysql_select_db(mysql_, url.database.c_str()) != 0) {
            Fail();
        }
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link() = default;

    void Execute(std::string_view statement)
    {
        Run(statement);
        // A statement that gives rows leaves them unread otherwise.
        if (MYSQL_RES* result = mysql_store_result(mysql_)) {
            mysql_free_result(result);
        }
    }
    Resultrows Query(std::string_view query)
    {
        Run(query);
        MYSQL_RES* result = mysql_store_result(mysql_);
        if (result == nullptr) {
            Fail();
        }
        Resultrows rows;
        const unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            auto& values = rows.emplace_back();
            for (unsigned c = 0; c < columns; ++c) {
                values.emplace_back(row[c] != nullptr ? row[c] : "");
            }
        }
        mysql_free_result(result);
        return rows;
    }
    /// The first value of the first row of `query`, "" for none or NULL.
    std::string Scalar(std::string_view query)
    {
        const Resultrows rows = Query(query);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }
    /// Sends `text` as the file `batch` of the LOAD DATA `statement`; returns the rows loaded.
    std::uint64_t Load(std::string_view statement, std::string_view batch, std::string_view text)
    {
        gate_.offered = batch;
        gate_.rest = text;
        try {
            Run(statement);
        } catch (...) {
            gate_.offered.clear();
            throw;
        }
        const bool served = gate_.offered.empty();
        gate_.offered.clear();
        if (!served || !gate_.rest.empty()) {
            throw Dbfailure(Failuretext(shown_, "the server did not read the rows it was sent"));
        }
        return mysql_affected_rows(mysql_);
    }
    /// Keeps an idle connection alive on the server (its wait_timeout is short).
    void Ping()
    {
        const auto start = Clock::now();
        if (mysql_ping(mysql_) != 0) {
            Fail(start);
        }
    }
    [[noreturn]] void Fail(std::optional<Clock::time_point> start = std::nullopt)
    {
        // A failure of the client's side (lost, timed out, refused request) leaves the
        // connection in no state to trust.
        const unsigned code = mysql_errno(mysql_);
        broken_ = broken_ || !gate_.refused.empty() || (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR);
        throw Dbfailure(Failuretext(shown_, Reason(start)));
    }
    [[nodiscard]] bool Broken() const noexcept { return broken_; }
    MYSQL* Handle() const noexcept { return mysql_; }

private:
    void Run(std::string_view statement)
    {
        const auto start = Clock::now();
        const bool failed = mysql_real_query(mysql_, statement.data(), statement.size()) != 0;
        if (!gate_.refused.empty()) {
            // Whatever the server answered after it: the connection is no longer trusted.
            Fail();
        }
        if (failed) {
            Fail(start);
        }
    }

    std::string Reason(std::optional<Clock::time_point> start) const
    {
        if (!gate_.refused.empty()) {
            return Refusedtext(gate_);
        }
        const unsigned code = mysql_errno(mysql_);
        const std::string error = mysql_error(mysql_);
        if (code == ER_LOCK_WAIT_TIMEOUT) {
            return "a table is in use by another session: its lock was not granted within " +
                   Secondstext(Seconds(options_)) + " (" + error + ")";
        }
        const bool lost = code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR;
        if (lost && start && Clock::now() - *start >= std::chrono::seconds(Answerseconds(options_)) -
                                                          std::chrono::milliseconds(500)) {
            return "timed out: the server sent nothing for " + Secondstext(Answerseconds(options_)) + " (" + error +
                   ")";
        }
        return error;
    }

    // TLS in libpq's words. Connector/C uses TLS when asked and the server offers it, and checks
    // the server's certificate (its authority and its name together) when told to.
    void Settls(const Dburl& url)
    {
        const std::string& mode = url.sslmode;
        const my_bool use = mode != "disable";
        mysql_optionsv(mysql_, MYSQL_OPT_SSL_ENFORCE, &use);
        const my_bool verify = mode == "verify-ca" || mode == "verify-full" ||
                               (mode == "require" && !url.sslrootcert.empty());
        mysql_optionsv(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (use && !url.sslrootcert.empty()) {
            mysql_optionsv(mysql_, MYSQL_OPT_SSL_CA, url.sslrootcert.c_str());
        }
    }
    void Checktls(const Dburl& url)
    {
        const std::string& mode = url.sslmode;
        const bool required = mode == "require" || mode == "verify-ca" || mode == "verify-full";
        if (required && mysql_get_ssl_cipher(mysql_) == nullptr) {
            throw Dbfailure(Failuretext("cannot connect to " + url.shown,
                                        "the server offers no TLS, which sslmode=" + mode + " requires"));
        }
    }

    struct Closer {
        void operator()(MYSQL* mysql) const noexcept { mysql_close(mysql); }
    };

    std::string shown_;
    Loadoptions options_;
    Infilegate gate_;  // asked by the library for as long as the connection lives
    bool broken_ = false;
    std::unique_ptr<MYSQL, Closer> connection_;
    MYSQL* mysql_;
};

} // namespace

/// Runs the statements of one connection on a thread of its own, one job after the other; the
/// first failure is kept and thrown to whoever posts or waits next. While it waits for work it
/// pings the server now and then.
class Mariadbloader::Channel {
public:
    Channel(const Dburl& url, const Loadoptions& options, bool create, bool* created)
        : url_(url), options_(options), link_(url, options, create, created),
          threadid_(mysql_thread_id(link_.Handle())),
          idle_(std::chrono::seconds(std::max(1u, Seconds(options) / 2)))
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
    void Post(std::function<void(Link&)> job)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        Rethrow();
        job_ = std::move(job);
        changed_.notify_all();
    }
    /// Waits for the jobs posted. Throws the first failure, or Interrupted when a stop request
    /// ended the job: the statement it runs (a lock wait, an index build) is killed then, since
    /// the server would go on with it until it ends by itself.
    void Wait()
    {
        std::unique_lock lock(mutex_);
        std::optional<Link> killer;
        bool stopping = false;
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !job_; })) {
            if (Stoprequested() == 0) {
                continue;
            }
            stopping = true;
            lock.unlock();
            try {
                if (!killer) {
                    killer.emplace(url_, options_, false);
                }
                killer->Execute("KILL QUERY " + std::to_string(threadid_));
            } catch (...) {
                // The server is out of reach: the job ends within its timeouts.
            }
            lock.lock();
            // Again a second later, should the job have gone on to its next statement.
            changed_.wait_for(lock, std::chrono::seconds(1), [this] { return !job_; });
        }
        if (stopping && failure_) {
            throw Interrupted(Stoprequested());
        }
        Rethrow();
    }
    /// Runs `job` on the thread, also after a failure, and waits for it; true when it succeeded.
    bool Tryrun(std::function<void(Link&)> job) noexcept
    {
        bool succeeded = false;
        try {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !job_; });
            if (lost_) {
                return false;
            }
            job_ = [&succeeded, job = std::move(job)](Link& link) {
                job(link);
                succeeded = true;
            };
            always_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !job_; });
        } catch (...) {
            return false;
        }
        return succeeded;
    }

private:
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
            if (!changed_.wait_for(lock, idle_, [this] { return job_ || stop_; })) {
                if (!failure_) {
                    lock.unlock();
                    std::exception_ptr failure;
                    try {
                        link_.Ping();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    lock.lock();
                    if (failure && !failure_) {
                        failure_ = failure;
                        lost_ = true;
                    }
                }
                continue;
            }
            if (!job_) {
                return;
            }
            const bool run = !failure_ || always_;
            lock.unlock();
            std::exception_ptr failure;
            if (run) {
                try {
                    (*job_)(link_);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            if (failure && !failure_) {
                failure_ = failure;
            }
            job_.reset();
            always_ = false;
            changed_.notify_all();
        }
    }

    const Dburl& url_;
    Loadoptions options_;
    Link link_;
    unsigned long threadid_;  // the server's id of the connection, for KILL QUERY
    std::chrono::seconds idle_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::function<void(Link&)>> job_;
    bool always_ = false;
    std::exception_ptr failure_;
    bool lost_ = false;
    bool stop_ = false;
    std::thread thread_;
};

namespace {

// The name of the server lock that keeps loads into one database apart. MySQL takes names of up
// to 64 characters (MariaDB more): a longer one goes in as the FNV-1a hash of the database name.
std::string Lockname(const Dburl& url)
{
    std::string name = "skyledger load " + url.database;
    if (name.size() > 64) {
        std::uint64_t hash = 0xcbf29ce484222325u;
        for (const char c : url.database) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        }
        name = "skyledger load #";
        for (int shift = 60; shift >= 0; shift -= 4) {
            name += "0123456789abcdef"[(hash >> shift) & 15];
        }
    }
    return Quotedtext(name);
}

// Drops the tables that earlier loads of ours left behind: new tables with their mark, and the
// former tables of a load killed between its swap and their drop.
void Dropleftovers(Link& link)
{
    const Resultrows tables = link.Query(
        "SELECT TABLE_NAME, TABLE_COMMENT FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
        "(TABLE_NAME LIKE '%\\_skyledger\\_new\\_%' OR TABLE_NAME LIKE '%\\_skyledger\\_old\\_%')");
    std::vector<std::string> drop;
    for (const auto& row : tables) {
        const std::string& name = row[0];
        const std::string newtoken = Tokenof(name, Newmark);
        if ((!newtoken.empty() && row[1] == Tablecomment(newtoken)) || !Tokenof(name, Oldmark).empty()) {
            drop.push_back(name);
        }
    }
    if (drop.empty()) {
        return;
    }
    // Payloads first, whose foreign key refers to rocket.
    std::ranges::sort(drop, [](const std::string& a, const std::string& b) {
        return (a.starts_with("payloads") ? 0 : 1) < (b.starts_with("payloads") ? 0 : 1);
    });
    std::string statement = "DROP TABLE IF EXISTS ";
    for (std::size_t i = 0; i < drop.size(); ++i) {
        statement += (i == 0 ? "" : ", ") + Quotedname(drop[i]);
    }
    link.Execute(statement);
}

// Refuses a swap that would break what the user built on the tables: another table's foreign key
// would point at the former table, and the former table's triggers would be dropped with it.
void Refusereferences(Link& link, const Dburl& url)
{
    const Resultrows triggers = link.Query(
        "SELECT EVENT_OBJECT_TABLE, TRIGGER_NAME FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = "
        "DATABASE() AND EVENT_OBJECT_TABLE IN ('rocket', 'payloads') ORDER BY 1, 2 LIMIT 1");
    if (!triggers.empty()) {
        const auto& t = triggers[0];
        throw Dbfailure(Failuretext(url.shown, "the table " + t[0] + " has the trigger " + Printable(t[1]) +
                                                   ", which replacing " + t[0] +
                                                   " would drop; nothing was changed (drop that trigger first)"));
    }
    const Resultrows references = link.Query(
        "SELECT CONSTRAINT_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_NAME FROM "
        "information_schema.REFERENTIAL_CONSTRAINTS WHERE UNIQUE_CONSTRAINT_SCHEMA = DATABASE() AND "
        "REFERENCED_TABLE_NAME IN ('rocket', 'payloads') AND NOT (CONSTRAINT_SCHEMA = DATABASE() AND "
        "TABLE_NAME = 'payloads' AND REFERENCED_TABLE_NAME = 'rocket') ORDER BY 1, 2, 3 LIMIT 1");
    if (references.empty()) {
        return;
    }
    const auto& r = references[0];
    const std::string table = r[0] == url.database ? r[1] : r[0] + "." + r[1];
    throw Dbfailure(Failuretext(
        url.shown, "the table " + Printable(table) + " refers to " + r[3] + " by its foreign key " + Printable(r[2]) +
                       ", which replacing " + r[3] + " would break; nothing was changed (drop that foreign key first)"));
}

} // namespace

void Mariadbloader::Tryconnection(const Dburl& url, const Loadoptions& options)
{
    const Link link(url, options, false);
}

Mariadbloader::Mariadbloader(const Dburl& url, const Loadoptions& options)
    : url_(url), options_(options), token_(Newtoken())
{
    try {
        Start();
    } catch (...) {
        Cleanup();
        throw;
    }
}

void Mariadbloader::Start()
{
    rocket_ = std::make_unique<Channel>(url_, options_, true, &createddatabase_);
    payloads_ = std::make_unique<Channel>(url_, options_, false, nullptr);
    rocket_->Post([this](Link& link) {
        // One load at a time into a database: the lock is the server's and goes with the
        // connection. A dead load's connection is ended by the server within its wait_timeout,
        // which the wait here outlasts.
        // Asked second by second, so that every answer comes well within the read timeout.
        const unsigned wait = Answerseconds(options_) + 1;
        for (unsigned waited = 0; link.Scalar("SELECT GET_LOCK(" + Lockname(url_) + ", 1)") != "1"; ++waited) {
            if (waited + 1 >= wait) {
                throw Dbfailure(Failuretext(url_.shown, "another load into this database is running (waited " +
                                                            std::to_string(wait) + " s for it)"));
            }
        }
        Dropleftovers(link);
        Refusereferences(link, url_);
        tablesmade_ = true;
        // The foreign key comes after the data: checked row by row it would triple the load's time.
        for (const Table table : {Table::Rocket, Table::Payloads}) {
            link.Execute(Tabledefinition(Sqldialect::MySQL, table, std::string(Newmark) + token_, false) +
                         " DEFAULT CHARSET=utf8mb4 COMMENT=" + Quotedtext(Tablecomment(token_)));
        }
    });
    rocket_->Wait();
}

void Mariadbloader::Cleanup() noexcept
{
    const std::string rocket = Ownname(Table::Rocket, swapped_ ? Oldmark : Newmark, token_);
    const std::string payloads = Ownname(Table::Payloads, swapped_ ? Oldmark : Newmark, token_);
    const auto clean = [&](Link& link, bool locked) {
        if (link.Broken()) {
            throw Dbfailure("the connection is lost");
        }
        link.Execute("SET SESSION foreign_key_checks = 0");
        link.Execute("DROP TABLE IF EXISTS " + payloads + ", " + rocket);
        link.Execute("SET SESSION foreign_key_checks = 1");
        // A database this load made goes again, unless something else has appeared in it.
        if (locked && createddatabase_ && !swapped_ &&
            link.Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()") == "0") {
            link.Execute("DROP DATABASE IF EXISTS " + Quotedname(url_.database));
        }
    };
    // The other connection first ends what it is doing.
    if (payloads_) {
        (void)payloads_->Tryrun([](Link&) {});
    }
    if (rocket_ && rocket_->Tryrun([&](Link& link) { clean(link, true); })) {
        return;
    }
    if (!createddatabase_ && !tablesmade_) {
        return;
    }
    // The load's connection is gone: a fresh one cleans up, if the database still answers.
    try {
        payloads_.reset();
        rocket_.reset();
        Link link(url_, options_, false);
        clean(link, link.Scalar("SELECT GET_LOCK(" + Lockname(url_) + ", 0)") == "1");
    } catch (...) {
        // The next load drops what is left.
    }
}

Mariadbloader::~Mariadbloader()
{
    if (!swapped_) {
        Cleanup();
    }
}

void Mariadbloader::Send(Table table, const Tsvrows& rows)
{
    Channel& channel = table == Table::Rocket ? *rocket_ : *payloads_;
    auto text = std::make_shared<std::string>(rows.Text());
    const std::string batch = "skyledger-batch-" + token_ + "-" + std::to_string(++batches_);
    channel.Post([table, text, batch, token = token_, shown = url_.shown, count = rows.Rows()](Link& link) {
        const auto loaded = link.Load(Loadstatement(table, token, batch), batch, *text);
        // LOAD DATA LOCAL turns what INSERT refuses into warnings and skips rows with a duplicate
        // key: either is a failure here, as it is for the script.
        if (mysql_warning_count(link.Handle()) == 0 && loaded == count) {
            return;
        }
        std::string reason = "table " + std::string(Tablename(table));
        if (loaded != count) {
            reason += ": " + std::to_string(loaded) + " of " + std::to_string(count) + " rows loaded";
        }
        const Resultrows warnings = link.Query("SHOW WARNINGS LIMIT 1");
        if (!warnings.empty() && warnings[0].size() > 2) {
            reason += ": " + warnings[0][2];
        }
        throw Dbfailure(Failuretext(shown, reason));
    });
}

void Mariadbloader::Finish()
{
    Flush();
    if (Payloadsbeforeanylaunch() > 0) {
        // The script's foreign key would refuse these rows.
        throw Dbfailure(Failuretext(url_.shown, std::to_string(Payloadsbeforeanylaunch()) +
                                                    " payloads belong to no launch (foreign key lid)"));
    }
    const std::string newrocket = Ownname(Table::Rocket, Newmark, token_);
    const std::string newpayloads = Ownname(Table::Payloads, Newmark, token_);
    // The indexes of each table are built in one pass over it as soon as its rows are in, both
    // tables side by side; then the foreign key, which every payload's launch satisfies (see
    // above), is added without reading the rows again.
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        Channel& channel = table == Table::Rocket ? *rocket_ : *payloads_;
        std::string alter = "ALTER TABLE " + Ownname(table, Newmark, token_) + " ";
        if (table == Table::Payloads) {
            alter += "ADD INDEX lid (lid), ";
        }
        for (const Index& index : Indexes) {
            if (index.table == table) {
                alter += "ADD INDEX " + std::string(index.name) + " (" + std::string(Info(index.field).name) + "), ";
            }
        }
        alter += "ALGORITHM=INPLACE";
        channel.Post([alter](Link& link) { link.Execute(alter); });
    }
    rocket_->Wait();
    payloads_->Wait();

    rocket_->Post([&](Link& link) {
        link.Execute("SET SESSION foreign_key_checks = 0");
        link.Execute("ALTER TABLE " + newpayloads + " ADD FOREIGN KEY (lid) REFERENCES " + newrocket +
                     " (Lid), ALGORITHM=INPLACE");
        link.Execute("SET SESSION foreign_key_checks = 1");
        // A reference made while the rows loaded is refused as one made before.
        Refusereferences(link, url_);
        std::string rename;
        for (const Table table : {Table::Rocket, Table::Payloads}) {
            const std::string name(Tablename(table));
            if (!link.Query("SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                            "TABLE_NAME = '" +
                            name + "'")
                     .empty()) {
                rename += (rename.empty() ? "" : ", ") + name + " TO " + Ownname(table, Oldmark, token_);
            }
        }
        for (const Table table : {Table::Rocket, Table::Payloads}) {
            rename += (rename.empty() ? "" : ", ") + Ownname(table, Newmark, token_) + " TO " +
                      std::string(Tablename(table));
        }
        // One statement: another session sees the old tables or the new ones, never a mix.
        link.Execute("RENAME TABLE " + rename);
        swapped_ = true;
        // The former tables refer only to each other (see Refusereferences). The load is done:
        // should this fail, the next load drops them.
        try {
            link.Execute("SET SESSION foreign_key_checks = 0");
            link.Execute("DROP TABLE IF EXISTS " + Ownname(Table::Payloads, Oldmark, token_) + ", " +
                         Ownname(Table::Rocket, Oldmark, token_));
            link.Execute("SET SESSION foreign_key_checks = 1");
        } catch (const Dbfailure&) {
        }
    });
    rocket_->Wait();
}

} // namespace skyledger
