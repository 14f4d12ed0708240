// Loads records straight into a PostgreSQL database through libpq.
#pragma once

#include "db/batchloader.h"
#include "db/dburl.h"
#include "db/loadoptions.h"

#include <memory>
#include <optional>
#include <string>

namespace skyledger {

/// Replaces the tables rocket and payloads of the database a postgresql:// URL names.
///
/// The rows go by COPY ... FROM STDIN into fresh tables (rocket_skyledger_N, payloads_skyledger_N,
/// N a number of this load), one table per connection so that both fill at once; the indexes and
/// the foreign key follow the data, and Finish() swaps the fresh tables in with one short
/// transaction that waits for its locks at most the timeout and is tried again after a deadlock.
/// Until then readers see the old tables and are not held up.
///
/// The rocket table stays uncommitted until the swap; the payloads table is committed just before
/// it, marked with a comment, while the load holds an advisory lock of number N: a load finds
/// such tables whose lock is free (their load was killed) and drops them. Nothing else of the
/// user's is touched: other tables with a foreign key to rocket or payloads make the load refuse
/// before it changes anything.
///
/// A database the URL names that does not exist is made (from template0, UTF-8), and dropped
/// again when the load does not finish. Every wait on the server - connecting, an answer, a
/// lock - is bounded by the timeout of the options.
class Postgresloader final : public Batchloader {
public:
    /// Connects (as libpq reads the URL, with UTF-8 as the client encoding), makes the database if
    /// it is missing and the fresh tables. Throws Urlerror when libpq cannot read the URL,
    /// Dbfailure otherwise.
    Postgresloader(const Dburl& url, const Loadoptions& options);
    Postgresloader(const Postgresloader&) = delete;
    Postgresloader& operator=(const Postgresloader&) = delete;
    /// Without a successful Finish(): stops at once, and leaves the database as it was.
    ~Postgresloader() override;

    /// Sends the last rows, adds the indexes and the foreign key and swaps the tables in.
    /// Throws Dbfailure.
    void Finish();

    /// Connects and disconnects, changing nothing: for the window's Test Connection. A missing
    /// database is reported (a load would make it). Throws like the constructor.
    static void Tryconnection(const Dburl& url, const Loadoptions& options);

    class Session;
    class Stream;
    struct Context;

private:
    class Databaseguard;

    void Send(Table table, const Tsvrows& rows) override;
    void Swap(Session& session);

    std::unique_ptr<Context> context_;
    std::unique_ptr<Databaseguard> created_;
    std::string suffix_;
    std::unique_ptr<Stream> rocket_;
    std::unique_ptr<Stream> payloads_;
    bool payloadscommitted_ = false;
    bool finished_ = false;
};

} // namespace skyledger
