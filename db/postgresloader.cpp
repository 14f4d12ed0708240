#include "postgresloader.h"

#include "common/textfile.h"
#include "sql/sqlscript.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <climits>

namespace skyledger {

namespace {

struct Resultclearer {
    void operator()(PGresult* result) const noexcept { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Resultclearer>;

void Ignorenotice(void*, const char*) {}

} // namespace

Postgresloader::Connection Postgresloader::Connect(const Dburl& url)
{
    char* problem = nullptr;
    PQconninfoOption* options = PQconninfoParse(url.text.c_str(), &problem);
    if (options == nullptr) {
        const std::string reason = problem != nullptr ? problem : "libpq cannot read it";
        PQfreemem(problem);
        throw Urlerror(Failuretext("bad database URL " + url.shown, reason));
    }
    PQconninfoFree(options);

    // The URL first: the encoding after it wins over one the URL gives, the program's name does not.
    const std::array<const char*, 4> keywords{"dbname", "client_encoding", "fallback_application_name", nullptr};
    const std::array<const char*, 4> values{url.text.c_str(), "UTF8", "skyledger2sql", nullptr};
    Connection connection(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (connection == nullptr) {
        throw Dbfailure(Failuretext(url.shown, "out of memory"));
    }
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw Dbfailure(Failuretext("cannot connect to " + url.shown, PQerrorMessage(connection.get())));
    }
    PQsetNoticeProcessor(connection.get(), Ignorenotice, nullptr);
    return connection;
}

void Postgresloader::Closer::operator()(pg_conn* connection) const noexcept
{
    // Without a COMMIT the server rolls the transaction back when the connection ends.
    PQfinish(connection);
}

void Postgresloader::Tryconnection(const Dburl& url, [[maybe_unused]] const Loadoptions& options)
{
    (void)Connect(url);
}

Postgresloader::Postgresloader(const Dburl& url, [[maybe_unused]] const Loadoptions& options) : shown_(url.shown)
{
    connection_ = Connect(url);
    Execute("BEGIN");
    Execute("DROP TABLE IF EXISTS payloads");
    Execute("DROP TABLE IF EXISTS rocket");
    Execute(Tabledefinition(Sqldialect::PostgreSQL, Table::Rocket));
    // The foreign key is checked once, after the data, rather than row by row.
    Execute(Tabledefinition(Sqldialect::PostgreSQL, Table::Payloads, {}, false));
}

Postgresloader::~Postgresloader() = default;

void Postgresloader::Fail(std::string_view reason) const
{
    throw Dbfailure(Failuretext(shown_, reason));
}

void Postgresloader::Execute(const std::string& statement)
{
    const Result result(PQexec(connection_.get(), statement.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        Fail(PQerrorMessage(connection_.get()));
    }
}

void Postgresloader::Send(Table table, const Tsvrows& rows)
{
    PGconn* connection = connection_.get();
    const std::string statement = "COPY " + std::string(Tablename(table)) + " FROM STDIN";
    {
        const Result result(PQexec(connection, statement.c_str()));
        if (PQresultStatus(result.get()) != PGRES_COPY_IN) {
            Fail(PQerrorMessage(connection));
        }
    }
    std::string_view text = rows.Text();
    while (!text.empty()) {
        const std::size_t piece = std::min<std::size_t>(text.size(), INT_MAX / 2);
        if (PQputCopyData(connection, text.data(), static_cast<int>(piece)) != 1) {
            Fail(PQerrorMessage(connection));
        }
        text.remove_prefix(piece);
    }
    if (PQputCopyEnd(connection, nullptr) != 1) {
        Fail(PQerrorMessage(connection));
    }
    bool failed = false;
    std::string reason;
    while (PGresult* raw = PQgetResult(connection)) {
        const Result result(raw);
        if (PQresultStatus(raw) != PGRES_COMMAND_OK && !failed) {
            failed = true;
            reason = PQresultErrorMessage(raw);
        }
    }
    if (failed) {
        Fail(reason);
    }
}

void Postgresloader::Finish()
{
    Flush();
    Execute("ALTER TABLE payloads ADD FOREIGN KEY (lid) REFERENCES rocket (lid)");
    const std::string tail = Scripttail(Sqldialect::PostgreSQL);  // the indexes and the commit
    for (const std::string_view line : Splitlines(tail)) {
        Execute(std::string(line));
    }
}

} // namespace skyledger
