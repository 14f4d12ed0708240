// Loads records straight into a PostgreSQL database through libpq.
#pragma once

#include "db/batchloader.h"
#include "db/dburl.h"
#include "db/loadoptions.h"

#include <memory>
#include <string>

struct pg_conn;

namespace skyledger {

/// Replaces the tables rocket and payloads of the database a postgresql:// URL names, in one
/// transaction: the old tables are dropped, the new ones made and filled by COPY ... FROM STDIN,
/// the foreign key and the indexes added after the data, and only Finish() commits. A failure
/// anywhere, or an end without Finish(), leaves the database as it was.
class Postgresloader final : public Batchloader {
public:
    /// Connects (as libpq takes the URL, with UTF-8 as the client encoding) and makes the new
    /// tables. Throws Urlerror when libpq cannot read the URL, Dbfailure otherwise.
    Postgresloader(const Dburl& url, const Loadoptions& options);
    Postgresloader(const Postgresloader&) = delete;
    Postgresloader& operator=(const Postgresloader&) = delete;
    ~Postgresloader() override;

    /// Sends the last rows, adds the foreign key and the indexes and commits. Throws Dbfailure.
    void Finish();

    /// Connects and disconnects: for the window's Test Connection. Throws like the constructor.
    static void Tryconnection(const Dburl& url, const Loadoptions& options);

private:
    struct Closer {
        void operator()(pg_conn* connection) const noexcept;
    };
    using Connection = std::unique_ptr<pg_conn, Closer>;
    static Connection Connect(const Dburl& url);

    void Send(Table table, const Tsvrows& rows) override;
    void Execute(const std::string& statement);
    [[noreturn]] void Fail(std::string_view reason) const;

    std::string shown_;
    Connection connection_;
};

} // namespace skyledger
