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
/// unless it names another; made when missing, never dropped). MariaDB commits every table
/// definition at once, so the rows go into fresh tables rocket_new and payloads_new (leftovers of
/// an interrupted run are dropped first), by LOAD DATA LOCAL INFILE fed from memory in large
/// batches, the two tables side by side on two connections; Finish() adds the foreign key and
/// the indexes and swaps the new tables in with one RENAME TABLE. A
/// failure anywhere, or an end without Finish(), leaves the old tables as they were.
class Mariadbloader final : public Batchloader {
public:
    /// Connects with utf8mb4 and makes the new tables. The password is the URL's, else
    /// MYSQL_PWD's, else the one of the [client] group of the option files (~/.my.cnf), as the
    /// mariadb client reads them. Throws Dbfailure.
    Mariadbloader(const Dburl& url, const Loadoptions& options);
    Mariadbloader(const Mariadbloader&) = delete;
    Mariadbloader& operator=(const Mariadbloader&) = delete;
    ~Mariadbloader() override;

    /// Sends the last rows, adds the keys and the indexes and swaps the tables in. Throws Dbfailure.
    void Finish();

    /// Connects and disconnects: for the window's Test Connection. Throws like the constructor.
    static void Tryconnection(const Dburl& url, const Loadoptions& options);

    /// A connection of its own with a thread of its own, for one table.
    class Channel;

private:
    void Send(Table table, const Tsvrows& rows) override;

    std::string shown_;
    // The two tables load side by side, each on its own connection, while the reading goes on.
    std::unique_ptr<Channel> rocket_;
    std::unique_ptr<Channel> payloads_;
    bool finished_ = false;
};

} // namespace skyledger
