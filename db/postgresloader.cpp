#include "postgresloader.h"

#include "common/interrupt.h"
#include "sql/sqlscript.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace skyledger {

namespace {

using Clock = std::chrono::steady_clock;
using Parameters = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// The comment of a fresh table while its load runs: what marks a leftover as ours.
constexpr std::string_view Mark = "skyledger2sql load";
// The database a server always has, for making or dropping the one a URL names.
constexpr std::string_view Maintenancedatabase = "postgres";
// A swap that a reader deadlocks is tried this many times in all.
constexpr int Swapattempts = 5;
// COPY data goes to the server in pieces of this size.
constexpr std::size_t Copypiece = std::size_t{1} << 20;

struct Resultclearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Resultclearer>;

void Ignorenotice(void*, const char*) {}

// The server gave up waiting for a lock because of a deadlock; the transaction can go on from its
// last savepoint.
class Deadlock : public Dbfailure {
public:
    using Dbfailure::Dbfailure;
};

// A wait was ended from outside: the load is being destroyed.
class Cancelled : public Dbfailure {
public:
    Cancelled() : Dbfailure("cancelled") {}
};

// A connection that could not be made, and the database libpq tried.
class Notconnected : public Dbfailure {
public:
    Notconnected(const std::string& message, std::string database, bool timedout)
        : Dbfailure(message), database(std::move(database)), timedout(timedout)
    {
    }
    std::string database;
    bool timedout;
};

void Set(Parameters& parameters, std::string_view keyword, std::string value)
{
    for (auto& [key, existing] : parameters) {
        if (key == keyword) {
            existing = std::move(value);
            return;
        }
    }
    parameters.emplace_back(keyword, std::move(value));
}

bool Has(const Parameters& parameters, std::string_view keyword)
{
    return std::ranges::any_of(parameters, [&](const auto& parameter) { return parameter.first == keyword; });
}

std::string Seconds(std::chrono::seconds timeout)
{
    return std::to_string(timeout.count()) + (timeout.count() == 1 ? " second" : " seconds");
}

} // namespace

/// What every connection of a load shares: how messages name the server, what they must not
/// show, how long a wait may last, and the connection parameters as libpq read the URL.
struct Postgresloader::Context {
    std::string shown;
    std::vector<std::string> passwords;
    std::chrono::seconds timeout{30};
    Parameters parameters;

    [[nodiscard]] std::string Clean(std::string_view reason) const { return Scrubbed(reason, passwords); }
    [[nodiscard]] Parameters Withdatabase(std::string_view database) const
    {
        Parameters copy = parameters;
        Set(copy, "dbname", std::string(database));
        return copy;
    }
};

namespace {

using Context = Postgresloader::Context;

// The URL as libpq reads it, with the program's own settings: UTF-8, its name, the timeouts.
Context Contextof(const Dburl& url, const Loadoptions& options)
{
    Context context;
    context.shown = url.shown;
    context.timeout = options.timeout;
    context.passwords = Passwordtexts(url.text);
    if (url.password) {
        context.passwords.push_back(*url.password);
    }
    char* problem = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(url.text.c_str(), &problem);
    if (parsed == nullptr) {
        const std::string reason = problem != nullptr ? problem : "libpq cannot read it";
        PQfreemem(problem);
        throw Urlerror(Failuretext("bad database URL " + url.shown, context.Clean(reason)));
    }
    for (const PQconninfoOption* option = parsed; option->keyword != nullptr; ++option) {
        if (option->val == nullptr) {
            continue;
        }
        context.parameters.emplace_back(option->keyword, option->val);
        const std::string_view keyword = option->keyword;
        if (keyword == "password" || keyword == "sslpassword") {
            context.passwords.emplace_back(option->val);
        }
    }
    PQconninfoFree(parsed);

    Parameters& parameters = context.parameters;
    const std::string seconds = std::to_string(options.timeout.count());
    if (!Has(parameters, "connect_timeout")) {
        parameters.emplace_back("connect_timeout", seconds);
    }
    // Over TCP, a peer that vanished is noticed within the timeout as well.
    if (!Has(parameters, "tcp_user_timeout")) {
        parameters.emplace_back("tcp_user_timeout", std::to_string(options.timeout.count() * 1000));
    }
    if (!Has(parameters, "keepalives_idle")) {
        parameters.emplace_back("keepalives_idle", seconds);
    }
    Set(parameters, "client_encoding", "UTF8");
    if (!Has(parameters, "application_name")) {
        parameters.emplace_back("fallback_application_name", "skyledger2sql");
    }
    if (url.password) {
        Set(parameters, "password", *url.password);
    }
    std::erase_if(context.passwords, [](const std::string& password) { return password.empty(); });
    return context;
}

} // namespace

/// One libpq connection, non-blocking, whose every wait is bounded by the timeout and can be
/// ended from another thread by Wake(). A `stoppable` one also ends its waits with Interrupted
/// when a signal asked to stop; the cleanup after a stop uses one that is not.
class Postgresloader::Session {
public:
    Session(const Parameters& parameters, const Context& context, bool stoppable = true)
        : context_(context), stoppable_(stoppable)
    {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            throw Dbfailure(Failuretext(context_.shown, std::strerror(errno)));
        }
        std::vector<const char*> keywords;
        std::vector<const char*> values;
        for (const auto& [keyword, value] : parameters) {
            keywords.push_back(keyword.c_str());
            values.push_back(value.c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        connection_ = PQconnectStartParams(keywords.data(), values.data(), 0);
        if (connection_ == nullptr) {
            ::close(wake_);
            throw Dbfailure(Failuretext(context_.shown, "out of memory"));
        }
        try {
            Connect();
        } catch (...) {
            PQfinish(connection_);
            ::close(wake_);
            throw;
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        if (abandoned_) {
            // A statement left running (a lock wait, an index build) goes on in the server,
            // holding its locks and queued for others, until it ends by itself: the server
            // notices the connection's end only then. It is cancelled.
            try {
                Session other(context_.parameters, context_, false);
                (void)other.Execute("SELECT pg_cancel_backend(" + std::to_string(PQbackendPID(connection_)) + ")");
            } catch (...) {
                // The server is out of reach; the statement ends with its lock_timeout.
            }
        }
        // Without a COMMIT the server rolls the transaction back when the connection ends.
        PQfinish(connection_);
        ::close(wake_);
    }

    /// Ends the wait under way, and every later one, with Cancelled. Safe from any thread.
    void Wake() noexcept
    {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    [[nodiscard]] bool Usable() const { return PQstatus(connection_) == CONNECTION_OK; }

    /// Sends `sql` (one statement or several) without waiting for its results.
    void Send(const std::string& sql)
    {
        if (PQsendQuery(connection_, sql.c_str()) != 1) {
            Fail(PQerrorMessage(connection_));
        }
        Flush();
    }
    /// Waits for the results of what was sent; throws the first failure.
    Rows Collect()
    {
        Rows rows;
        Result failure;
        while (PGresult* raw = Nextresult()) {
            Result result(raw);
            const ExecStatusType status = PQresultStatus(raw);
            if (status == PGRES_TUPLES_OK) {
                for (int r = 0; r < PQntuples(raw); ++r) {
                    auto& row = rows.emplace_back();
                    for (int c = 0; c < PQnfields(raw); ++c) {
                        row.emplace_back(PQgetvalue(raw, r, c));
                    }
                }
            } else if (status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY && !failure) {
                failure = std::move(result);
            }
        }
        if (failure) {
            Fail(PQresultErrorMessage(failure.get()), failure.get());
        }
        return rows;
    }
    Rows Execute(const std::string& sql)
    {
        Send(sql);
        return Collect();
    }

    /// Starts COPY ... FROM STDIN.
    void Copyin(const std::string& sql)
    {
        Send(sql);
        PGresult* raw = Nextresult();
        Result result(raw);
        if (PQresultStatus(raw) == PGRES_COPY_IN) {
            return;
        }
        (void)Collect();  // the rest, then the failure
        Fail(raw != nullptr ? PQresultErrorMessage(raw) : PQerrorMessage(connection_), raw);
    }
    void Copydata(std::string_view text)
    {
        while (!text.empty()) {
            const std::size_t piece = std::min(text.size(), Copypiece);
            const int sent = PQputCopyData(connection_, text.data(), static_cast<int>(piece));
            if (sent < 0) {
                Copyfailure();
            }
            if (sent == 0) {
                (void)Wait(POLLOUT);
                continue;
            }
            text.remove_prefix(piece);
            Flush();
        }
    }
    /// Ends the COPY; throws the server's reason when it refused a row.
    void Copyend()
    {
        int ended = 0;
        while ((ended = PQputCopyEnd(connection_, nullptr)) == 0) {
            (void)Wait(POLLOUT);
        }
        if (ended < 0) {
            Copyfailure();
        }
        (void)Collect();
    }

private:
    void Connect()
    {
        if (PQstatus(connection_) == CONNECTION_BAD) {
            Notconnectedfailure(false);
        }
        const auto deadline = Clock::now() + context_.timeout;
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        while (state != PGRES_POLLING_OK) {
            if (state == PGRES_POLLING_FAILED) {
                Notconnectedfailure(false);
            }
            const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
            if (!Waituntil(events, deadline)) {
                Notconnectedfailure(true);
            }
            state = PQconnectPoll(connection_);
        }
        PQsetNoticeProcessor(connection_, Ignorenotice, nullptr);
        if (PQsetnonblocking(connection_, 1) != 0) {
            Fail(PQerrorMessage(connection_));
        }
    }
    [[noreturn]] void Notconnectedfailure(bool timedout)
    {
        const std::string reason = timedout ? "timed out: no answer within " + Seconds(context_.timeout)
                                            : context_.Clean(PQerrorMessage(connection_));
        const char* database = PQdb(connection_);
        throw Notconnected(Failuretext("cannot connect to " + context_.shown, reason),
                           database != nullptr ? database : "", timedout);
    }

    // Waits for `events` on the connection or a wake-up; false when the deadline passed.
    bool Waituntil(short events, Clock::time_point deadline)
    {
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            // The signal may reach another thread of the program, so the request is looked at
            // every tenth of a second rather than left to interrupt the poll.
            long long slice = std::min<long long>(left.count(), 1 << 30);
            if (stoppable_) {
                Throwifstopped();
                slice = std::min<long long>(slice, 100);
            }
            pollfd fds[2] = {{PQsocket(connection_), events, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, static_cast<int>(slice));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                Fail(std::strerror(errno));
            }
            if (fds[1].revents != 0) {
                throw Cancelled();
            }
            if (ready > 0) {
                return true;
            }
        }
    }
    // An answer may take the timeout and a moment: the server's own lock wait, as long as the
    // timeout, ends with an answer of its own, which says more.
    void Wait(short events)
    {
        if (!Waituntil(events, Clock::now() + context_.timeout + std::chrono::seconds(1))) {
            throw Dbfailure(Failuretext(context_.shown, "timed out: the server sent nothing for " +
                                                            Seconds(context_.timeout)));
        }
    }
    // Sends what libpq holds, reading meanwhile so that the server is never stuck writing.
    void Flush()
    {
        while (true) {
            const int left = PQflush(connection_);
            if (left == 0) {
                return;
            }
            if (left < 0) {
                Fail(PQerrorMessage(connection_));
            }
            Wait(POLLOUT | POLLIN);
            if (PQconsumeInput(connection_) == 0) {
                Fail(PQerrorMessage(connection_));
            }
        }
    }
    // The next result, waiting for it; nullptr after the last.
    PGresult* Nextresult()
    {
        Flush();
        while (PQisBusy(connection_) != 0) {
            try {
                Wait(POLLIN);
            } catch (const Interrupted&) {
                abandoned_ = true;
                throw;
            } catch (const Cancelled&) {
                abandoned_ = true;
                throw;
            }
            if (PQconsumeInput(connection_) == 0) {
                Fail(PQerrorMessage(connection_));
            }
        }
        return PQgetResult(connection_);
    }
    // libpq refused COPY data: the server's reason when it gave one, else libpq's.
    [[noreturn]] void Copyfailure()
    {
        const std::string reason = PQerrorMessage(connection_);
        if (Usable()) {
            (void)Collect();
        }
        Fail(reason);
    }
    [[noreturn]] void Fail(std::string_view reason, const PGresult* result = nullptr)
    {
        const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const std::string_view code = state != nullptr ? state : "";
        if (code == "55P03") {
            throw Dbfailure(Failuretext(context_.shown, "a table is in use by another session: its lock was not "
                                                        "granted within " +
                                                            Seconds(context_.timeout)));
        }
        if (code == "40P01") {
            throw Deadlock(Failuretext(context_.shown, context_.Clean(reason)));
        }
        throw Dbfailure(Failuretext(context_.shown, context_.Clean(reason)));
    }

    const Context& context_;
    bool stoppable_;
    bool abandoned_ = false;  // a wait for a statement's result was ended by a stop or Wake()
    PGconn* connection_ = nullptr;
    int wake_ = -1;
};

namespace {

using Session = Postgresloader::Session;

std::string Literal(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string Identifier(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The session settings of a load: lock waits bounded, and a session whose client went silent in a
// transaction ended by the server, so that its locks do not block the next load.
void Setup(Session& session, const Context& context)
{
    const auto milliseconds = context.timeout.count() * 1000;
    session.Execute("SET lock_timeout = " + std::to_string(milliseconds) +
                    "; SET idle_in_transaction_session_timeout = " + std::to_string(milliseconds + 5000));
}

// Other tables whose foreign keys point at rocket or payloads: the swap would drop what they
// refer to.
constexpr std::string_view Referencesquery =
    "SELECT c.conrelid::regclass::text, c.confrelid::regclass::text FROM pg_constraint c "
    "WHERE c.contype = 'f' "
    "AND c.confrelid IN (COALESCE(to_regclass('rocket')::oid, 0), COALESCE(to_regclass('payloads')::oid, 0)) "
    "AND c.conrelid NOT IN (COALESCE(to_regclass('rocket')::oid, 0), COALESCE(to_regclass('payloads')::oid, 0)) "
    "ORDER BY 1, 2";

void Refusereferences(Session& session, const Context& context)
{
    const Rows references = session.Execute(std::string(Referencesquery));
    if (references.empty()) {
        return;
    }
    std::string which;
    for (const auto& row : references) {
        which += (which.empty() ? "" : ", ") + row[0] + " refers to " + row[1];
    }
    throw Dbfailure(Failuretext(context.shown, "other tables have foreign keys to the tables a load replaces (" +
                                                   which + "); nothing was changed: drop those foreign keys first"));
}

// Drops fresh tables of earlier loads that were killed: ours by name and comment, and no load
// holds their advisory lock any more.
void Dropleftovers(Session& session)
{
    const Rows leftovers = session.Execute(
        "SELECT c.relname, substring(c.relname from '[0-9]+$') FROM pg_class c "
        "WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) AND c.relkind = 'r' "
        "AND c.relname ~ '^(rocket|payloads)_skyledger_[0-9]{1,18}$' "
        "AND obj_description(c.oid, 'pg_class') = " +
        Literal(Mark));
    for (const auto& leftover : leftovers) {
        const std::string& key = leftover[1];
        if (session.Execute("SELECT pg_try_advisory_lock(" + key + ")") != Rows{{"t"}}) {
            continue;  // its load still runs
        }
        try {
            session.Execute("DROP TABLE IF EXISTS " + Identifier(leftover[0]));
        } catch (const Dbfailure&) {
            if (!session.Usable()) {
                throw;
            }
            // In use: the next load tries again.
        }
        session.Execute("SELECT pg_advisory_unlock(" + key + ")");
    }
}

// The connection to the database of the URL; a database that does not exist is made when `make`
// is set, and its name given back in `made`.
std::unique_ptr<Session> Connectmaking(const Context& context, bool make, std::optional<std::string>& made)
{
    try {
        return std::make_unique<Session>(context.parameters, context);
    } catch (const Notconnected& failure) {
        if (failure.timedout || failure.database.empty() || failure.database == Maintenancedatabase) {
            throw;
        }
        // Not stopped by a signal: a database it made is dropped again through it.
        std::unique_ptr<Session> maintenance;
        try {
            maintenance = std::make_unique<Session>(context.Withdatabase(Maintenancedatabase), context, false);
        } catch (const Dbfailure&) {
            throw failure;  // the reason of the database the user named
        }
        if (!maintenance->Execute("SELECT 1 FROM pg_database WHERE datname = " + Literal(failure.database)).empty()) {
            throw failure;
        }
        if (!make) {
            throw Dbfailure(Failuretext("cannot connect to " + context.shown,
                                        "the database \"" + failure.database +
                                            "\" does not exist; a load will create it"));
        }
        try {
            maintenance->Execute("CREATE DATABASE " + Identifier(failure.database) +
                                 " ENCODING 'UTF8' TEMPLATE template0");
            made = failure.database;
        } catch (const Dbfailure&) {
            // Made by someone else meanwhile: theirs, and used as it is.
            if (maintenance->Execute("SELECT 1 FROM pg_database WHERE datname = " + Literal(failure.database))
                    .empty()) {
                throw;
            }
        }
        if (made) {
            try {
                return std::make_unique<Session>(context.parameters, context);
            } catch (...) {
                // No load follows to drop the database it made.
                try {
                    maintenance->Execute("DROP DATABASE IF EXISTS " + Identifier(*made) + " WITH (FORCE)");
                } catch (const Dbfailure&) {
                    // The server is gone; an empty database is all that stays.
                }
                throw;
            }
        }
    }
    return std::make_unique<Session>(context.parameters, context);
}

} // namespace

/// A database this load made: dropped again unless the load finished.
class Postgresloader::Databaseguard {
public:
    Databaseguard(const Context& context, std::string name) : context_(context), name_(std::move(name)) {}
    Databaseguard(const Databaseguard&) = delete;
    Databaseguard& operator=(const Databaseguard&) = delete;
    ~Databaseguard()
    {
        if (kept_) {
            return;
        }
        try {
            Session maintenance(context_.Withdatabase(Maintenancedatabase), context_, false);
            maintenance.Execute("DROP DATABASE IF EXISTS " + Identifier(name_) + " WITH (FORCE)");
        } catch (const Dbfailure&) {
            // The server is gone; an empty database is all that stays.
        }
    }
    void Keep() noexcept { kept_ = true; }

private:
    const Context& context_;
    std::string name_;
    bool kept_ = false;
};

/// One fresh table filled by COPY on a connection of its own, from a thread of its own: batches
/// are handed over (at most two wait) and sent while the next ones are cut.
class Postgresloader::Stream {
public:
    explicit Stream(std::unique_ptr<Session> session) : session_(std::move(session)) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream()
    {
        Stop(true);
        session_.reset();
    }

    void Start()
    {
        thread_ = std::thread([this] { Run(); });
    }
    /// Hands `text` to the thread. Throws the failure of an earlier batch.
    void Post(std::string_view text)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < 2 || failure_; });
        Rethrow();
        queue_.emplace_back(text);
        changed_.notify_all();
    }
    /// Waits until every batch is sent and ends the thread. Throws the first failure.
    void Drain()
    {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
        }
        Stop(false);
        std::unique_lock lock(mutex_);
        Rethrow();
    }
    Session& Connection() { return *session_; }

private:
    void Stop(bool wake)
    {
        {
            std::unique_lock lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (wake && session_) {
            session_->Wake();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void Rethrow()
    {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }
    void Run()
    {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_ || failure_) {
                return;
            }
            busy_ = true;
            const std::string& text = queue_.front();
            lock.unlock();
            std::exception_ptr failure;
            try {
                session_->Copydata(text);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            busy_ = false;
            queue_.pop_front();
            if (failure) {
                failure_ = failure;
                queue_.clear();
            }
            changed_.notify_all();
            if (failure_) {
                return;
            }
        }
    }

    std::unique_ptr<Session> session_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
};

namespace {

// A number of this load, for the names of its fresh tables and its advisory lock.
std::string Loadnumber()
{
    std::random_device random;
    std::uint64_t number = 0;
    for (int i = 0; i < 4; ++i) {
        number = (number << 16) ^ (random() & 0xffff);
    }
    return std::to_string((number & ((std::uint64_t{1} << 52) - 1)) + 1);
}

// A fresh table without its primary key, which is added after the data: one sorted build is
// faster than an index kept up row by row. The column is NOT NULL as the key makes it.
std::string Baretable(Table table, std::string_view suffix)
{
    std::string definition = Tabledefinition(Sqldialect::PostgreSQL, table, suffix, false);
    constexpr std::string_view Key = " primary key";
    if (const auto at = definition.find(Key); at != std::string::npos) {
        definition.replace(at, Key.size(), " NOT NULL");
    }
    return definition;
}

std::string Indexstatement(const Index& index, std::string_view suffix)
{
    return "CREATE INDEX " + std::string(index.name) + std::string(suffix) + " ON " +
           std::string(Tablename(index.table)) + std::string(suffix) + " (" + std::string(Info(index.field).name) +
           ")";
}

} // namespace

void Postgresloader::Tryconnection(const Dburl& url, const Loadoptions& options)
{
    const Context context = Contextof(url, options);
    std::optional<std::string> made;
    (void)Connectmaking(context, false, made);
}

Postgresloader::Postgresloader(const Dburl& url, const Loadoptions& options)
    : context_(std::make_unique<Context>(Contextof(url, options)))
{
    std::optional<std::string> made;
    std::unique_ptr<Session> first = Connectmaking(*context_, true, made);
    if (made) {
        created_ = std::make_unique<Databaseguard>(*context_, *made);
    }
    const std::string number = Loadnumber();
    suffix_ = "_skyledger_" + number;

    Setup(*first, *context_);
    Refusereferences(*first, *context_);
    Dropleftovers(*first);
    first->Execute("SELECT pg_advisory_lock(" + number + ")");
    rocket_ = std::make_unique<Stream>(std::move(first));

    payloads_ = std::make_unique<Stream>(std::make_unique<Session>(context_->parameters, *context_));
    Setup(payloads_->Connection(), *context_);

    for (const Table table : {Table::Rocket, Table::Payloads}) {
        Session& session = (table == Table::Rocket ? rocket_ : payloads_)->Connection();
        const std::string name = std::string(Tablename(table)) + suffix_;
        // The foreign key is added once, after the data, rather than checked row by row.
        session.Execute("BEGIN; " + Baretable(table, suffix_) +
                        "; COMMENT ON TABLE " + name + " IS " + Literal(Mark));
        // The table is new in this transaction, so its rows may be written frozen: a reader whose
        // snapshot began before the swap then sees them as well, and the index builds do not
        // rewrite every page to set the rows' hint bits.
        session.Copyin("COPY " + name + " FROM STDIN (FREEZE)");
    }
    rocket_->Start();
    payloads_->Start();
}

Postgresloader::~Postgresloader()
{
    rocket_.reset();
    payloads_.reset();
    if (payloadscommitted_ && !finished_) {
        try {
            Session session(context_->parameters, *context_, false);
            session.Execute("DROP TABLE IF EXISTS payloads" + suffix_);
        } catch (const Dbfailure&) {
            // The next load drops it.
        }
    }
}

void Postgresloader::Send(Table table, const Tsvrows& rows)
{
    (table == Table::Rocket ? rocket_ : payloads_)->Post(rows.Text());
}

void Postgresloader::Finish()
{
    Flush();
    rocket_->Drain();
    payloads_->Drain();
    Session& rocket = rocket_->Connection();
    Session& payloads = payloads_->Connection();
    rocket.Copyend();
    payloads.Copyend();

    // Payloads is committed (under its mark) so that the rocket connection sees it; then the keys
    // and indexes are built on both connections at once, each taking a share of the work.
    const std::string rockettable = "rocket" + suffix_;
    const std::string payloadstable = "payloads" + suffix_;
    payloads.Execute("COMMIT");
    payloadscommitted_ = true;
    std::string payloadswork = "CREATE UNIQUE INDEX " + payloadstable + "_pkey ON " + payloadstable + " (pid); ";
    std::string rocketwork = "ALTER TABLE " + rockettable + " ADD CONSTRAINT " + rockettable + "_pkey PRIMARY KEY (lid); ";
    bool payloadsturn = true;
    for (const Index& index : Indexes) {
        const bool onpayloads = index.table == Table::Payloads && payloadsturn;
        payloadsturn = payloadsturn && !onpayloads;
        (onpayloads ? payloadswork : rocketwork) += Indexstatement(index, suffix_) + "; ";
    }
    payloads.Send(payloadswork);
    rocket.Execute(rocketwork);
    (void)payloads.Collect();
    rocket.Execute("ALTER TABLE " + payloadstable + " ADD CONSTRAINT " + payloadstable + "_pkey PRIMARY KEY USING INDEX " +
                   payloadstable + "_pkey; ALTER TABLE " + payloadstable +
                   " ADD CONSTRAINT payloads_lid_fkey FOREIGN KEY (lid) REFERENCES " + rockettable + " (lid)");
    Swap(rocket);
    finished_ = true;
    if (created_) {
        created_->Keep();
    }
}

void Postgresloader::Swap(Session& session)
{
    std::string swap =
        "DO $$ BEGIN "
        "IF to_regclass('rocket') IS NOT NULL THEN LOCK TABLE rocket IN ACCESS EXCLUSIVE MODE; END IF; "
        "IF to_regclass('payloads') IS NOT NULL THEN LOCK TABLE payloads IN ACCESS EXCLUSIVE MODE; END IF; "
        "END $$";
    std::string rename = "DROP TABLE IF EXISTS payloads; DROP TABLE IF EXISTS rocket; ";
    for (const Table table : {Table::Rocket, Table::Payloads}) {
        const std::string name(Tablename(table));
        rename += "ALTER TABLE " + name + suffix_ + " RENAME TO " + name + "; ";
        rename += "ALTER INDEX " + name + suffix_ + "_pkey RENAME TO " + name + "_pkey; ";
        rename += "COMMENT ON TABLE " + name + " IS NULL; ";
    }
    for (const Index& index : Indexes) {
        rename += "ALTER INDEX " + std::string(index.name) + suffix_ + " RENAME TO " + std::string(index.name) + "; ";
    }
    for (int attempt = 1;; ++attempt) {
        session.Execute("SAVEPOINT swap");
        try {
            session.Execute(swap);
            // With the locks held, no one can add a foreign key to the old tables any more.
            Refusereferences(session, *context_);
            break;
        } catch (const Deadlock&) {
            if (attempt == Swapattempts) {
                throw;
            }
            session.Execute("ROLLBACK TO SAVEPOINT swap");
        }
    }
    session.Execute(rename + "RELEASE SAVEPOINT swap; COMMIT");
}

} // namespace skyledger
