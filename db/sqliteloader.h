// Loads records straight into a new SQLite database file.
#pragma once

#include "common/textfile.h"
#include "db/loadoptions.h"
#include "import/reader.h"
#include "sql/rowvalues.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace skyledger {

/// Builds the database of the SQLite script - the same tables, rows and indexes, the texts as UTF-8
/// characters (Appendutf8), the dates as "YYYY-MM-DD" - in a temporary file beside `path` (a
/// Temporaryfile; those that killed loads left are removed first), with prepared statements in one
/// transaction and the indexes after the data. Finish() puts it in place of `path`: renamed there
/// when `path` is no database, else copied into it by SQLite in one transaction of `path`, which
/// waits for the lock of another program at most the timeout. Without a successful Finish() the
/// temporary file is removed and `path` stays as it was. A stop request (Throwifstopped) makes
/// the statement under way and Finish() throw Interrupted.
class Sqliteloader final : public Recordconsumer {
public:
    /// A failure to make the database (Filefailure naming the file and SQLite's reason; a device
    /// or a pipe of that name is refused, since a database needs a file of its own) is kept and
    /// thrown by Finish().
    explicit Sqliteloader(const std::filesystem::path& path, const Loadoptions& options = {});
    Sqliteloader(const Sqliteloader&) = delete;
    Sqliteloader& operator=(const Sqliteloader&) = delete;
    ~Sqliteloader() override;

    /// A failure is kept and reported by Finish(); the records after it are passed over.
    void Take(const Satz& record) override;

    /// Throws Filefailure (the database is in use, needs recovery, cannot be written) or
    /// Interrupted.
    void Finish();

private:
    void Open();
    [[noreturn]] void Fail(const std::string& reason) const;
    void Execute(const std::string& statements);
    void Insert(sqlite3_stmt* statement, Table table, const Satz& record, const Rownumbers& numbers);
    void Copyintotarget();

    std::filesystem::path path_;
    std::chrono::seconds timeout_;
    std::optional<Temporaryfile> temporary_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* rocket_ = nullptr;
    sqlite3_stmt* payloads_ = nullptr;
    Rowcounter rows_;
    Rowvalues values_;
    std::array<std::string, Rocketcolumncount> characters_;  // texts turned into UTF-8
    std::optional<Filefailure> failure_;
};

} // namespace skyledger
