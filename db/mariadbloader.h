// Loads records straight into a MariaDB or MySQL database through MariaDB Connector/C.
#pragma once

#include "db/batchloader.h"
#include "db/dburl.h"
#include "db/loadoptions.h"

#include <memory>
#include <string>
#include <string_view>

namespace skyledger {

/// Replaces the tables rocket and payloads of the database a mariadb:// URL names (Skyledger
/// unless it names another). MariaDB commits every table definition at once, so the rows go into
/// fresh tables of this load's own (rocket_skyledger_new_TOKEN and payloads_skyledger_new_TOKEN,
/// marked with the token in their comment), by LOAD DATA LOCAL INFILE fed from memory in large batches, the two
/// tables side by side on two connections; Finish() adds the foreign key and the indexes and swaps
/// the new tables in with one RENAME TABLE. The load touches no other table of the user's: when
/// another table refers to rocket or payloads by a foreign key, or a trigger is defined on them,
/// it changes nothing and says so.
///
/// A failure anywhere, or an end without Finish(), leaves the old tables as they were, drops the
/// load's own tables and a database the load made. Tables that a killed load of ours left behind
/// (*_skyledger_new_TOKEN with their mark, *_skyledger_old_TOKEN) are dropped by the next load. Every wait on
/// the server is bounded by Loadoptions::timeout: connecting, a server that sends nothing, a lock
/// another session holds. The server may read only the batches the load's own statements name.
class Mariadbloader final : public Batchloader {
public:
    /// Connects with utf8mb4, makes the database when it is missing and the new tables. The
    /// password is the URL's, else MYSQL_PWD's, else the one of the [client] group of the option
    /// files (~/.my.cnf), as the mariadb client reads them. Throws Dbfailure.
    Mariadbloader(const Dburl& url, const Loadoptions& options);
    Mariadbloader(const Mariadbloader&) = delete;
    Mariadbloader& operator=(const Mariadbloader&) = delete;
    ~Mariadbloader() override;

    /// Sends the last rows, adds the keys and the indexes and swaps the tables in. Throws Dbfailure.
    void Finish();

    /// Connects and disconnects, changing nothing (a missing database is reported, not made): for
    /// the window's Test Connection. Throws Dbfailure.
    static void Tryconnection(const Dburl& url, const Loadoptions& options);

    /// A connection of its own with a thread of its own, for one table.
    class Channel;

private:
    void Send(Table table, const Tsvrows& rows) override;
    void Start();
    void Cleanup() noexcept;

    Dburl url_;
    Loadoptions options_;
    std::string token_;
    bool createddatabase_ = false;
    bool tablesmade_ = false;
    // The two tables load side by side, each on its own connection, while the reading goes on.
    std::unique_ptr<Channel> rocket_;
    std::unique_ptr<Channel> payloads_;
    std::size_t batches_ = 0;
    bool swapped_ = false;
};

} // namespace skyledger
