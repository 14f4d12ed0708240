#include "sqlitedb.h"

#include "common/textfile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace skyledger {

namespace {

struct Closedatabase {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, Closedatabase>;

template <typename Fail>
void Runstatements(sqlite3* db, std::string_view script, const Fail& fail)
{
    const char* next = script.data();
    const char* const end = script.data() + script.size();
    while (next < end) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, static_cast<int>(std::min<std::ptrdiff_t>(end - next, INT32_MAX)), &statement, &tail) != SQLITE_OK) {
            fail(sqlite3_errmsg(db));
        }
        if (tail == next) {
            fail("the script could not be parsed");
        }
        next = tail;
        if (statement == nullptr) {
            continue;  // only blanks or a comment
        }
        int step = SQLITE_ROW;
        while (step == SQLITE_ROW) {
            step = sqlite3_step(statement);
        }
        if (step != SQLITE_DONE) {
            const std::string reason = sqlite3_errmsg(db);
            sqlite3_finalize(statement);
            fail(reason);
        }
        sqlite3_finalize(statement);
    }
}

} // namespace

void Buildsqlitedatabase(const std::filesystem::path& path, const Sqllist& script)
{
    // A database needs a file of its own: a device or a pipe of that name (/dev/null) would be
    // replaced by the new file, so it is refused.
    std::error_code error;
    const auto existing = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing) &&
        !std::filesystem::is_directory(existing)) {
        throw Filefailure("Cannot build database " + path.string() + ": not a regular file");
    }
    Temporaryfile temporary(path);
    {
        sqlite3* handle = nullptr;
        const int opened = sqlite3_open_v2(temporary.Name().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        Database db(handle);
        const auto fail = [&](const std::string& reason) {
            throw Filefailure("Cannot build database " + path.string() + ": " + reason);
        };
        if (opened != SQLITE_OK) {
            fail(handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(opened));
        }
        // The file is private until it is renamed into place, so no journal is needed.
        if (sqlite3_exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sqlite3_errmsg(db.get()));
        }
        // Statement by statement: SQLite copies the text it is given unless it ends in a NUL,
        // so handing it the rest of the whole script each time would copy it over and over.
        for (std::size_t i = 0; i < script.size(); ++i) {
            Runstatements(db.get(), script[i], fail);
        }
        if (sqlite3_close(db.release()) != SQLITE_OK) {
            fail("the database could not be closed");
        }
    }
    temporary.Replacetarget();
}

} // namespace skyledger
