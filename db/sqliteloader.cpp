#include "sqliteloader.h"

#include "common/interrupt.h"
#include "common/utf8.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

namespace skyledger {

namespace {

std::string Insertstatement(Table table, std::size_t columns)
{
    std::string statement = "INSERT INTO " + std::string(Tablename(table)) + " VALUES (";
    for (std::size_t i = 0; i < columns; ++i) {
        statement += i == 0 ? "?" : ",?";
    }
    return statement + ")";
}

// A statement under way gives up when a stop is requested.
int Stopcheck(void*)
{
    return Stoprequested() != 0 ? 1 : 0;
}

// What an existing file at the target tells before it is replaced.
struct Existingfile {
    bool database = false;  // a database, or one SQLite has to settle first (a journal or log beside it)
    int pagesize = 0;       // its page size when its header gives a valid one
};

Existingfile Inspect(const std::filesystem::path& file)
{
    Existingfile existing;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return existing;
    }
    std::array<unsigned char, 100> header{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    static constexpr std::string_view Magic{"SQLite format 3\0", 16};
    if (in.gcount() == static_cast<std::streamsize>(header.size()) &&
        std::equal(Magic.begin(), Magic.end(), header.begin())) {
        existing.database = true;
        const int size = header[16] << 8 | header[17];
        existing.pagesize = size == 1 ? 65536 : size;
        if (existing.pagesize < 512 || (existing.pagesize & (existing.pagesize - 1)) != 0) {
            existing.pagesize = 0;
        }
    }
    for (const char* companion : {"-journal", "-wal"}) {
        std::filesystem::path beside = file;
        beside += companion;
        existing.database = existing.database || std::filesystem::exists(beside, error);
    }
    return existing;
}

// How long SQLite waits for the lock of another program: until the deadline or a stop request.
struct Lockwait {
    std::chrono::steady_clock::time_point deadline;
};

int Waitforlock(void* data, int)
{
    const auto& wait = *static_cast<const Lockwait*>(data);
    if (Stoprequested() != 0 || std::chrono::steady_clock::now() >= wait.deadline) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

struct Sqliteclose {
    void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};

} // namespace

Sqliteloader::Sqliteloader(const std::filesystem::path& path, const Loadoptions& options)
    : path_(path), timeout_(options.timeout)
{
    try {
        Open();
    } catch (const Filefailure& failure) {
        failure_ = failure;
    }
}

void Sqliteloader::Open()
{
    const std::filesystem::path& path = path_;
    std::error_code error;
    const auto existing = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing) &&
        !std::filesystem::is_directory(existing)) {
        Fail("not a regular file");
    }
    // A load of ours that was killed left its file here; the files of loads that run stay.
    Temporaryfile::Removeleftovers(path);
    temporary_.emplace(path);
    const int opened = sqlite3_open_v2(temporary_->Name().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        Fail(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened));
    }
    sqlite3_progress_handler(db_, 10000, Stopcheck, nullptr);
    // A database that replaces one in place takes its page size, which a database in WAL mode
    // cannot change.
    if (const int pagesize = Inspect(temporary_->Target()).pagesize; pagesize != 0) {
        Execute("PRAGMA page_size=" + std::to_string(pagesize) + ";");
    }
    // The file is private until it is put in place, so no journal is needed.
    Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    Execute(Scripthead(Sqldialect::SQLite));
    for (auto [statement, table, columns] : {std::tuple{&rocket_, Table::Rocket, Rocketcolumncount},
                                             std::tuple{&payloads_, Table::Payloads, Payloadscolumncount}}) {
        if (sqlite3_prepare_v2(db_, Insertstatement(table, columns).c_str(), -1, statement, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db_));
        }
    }
}

Sqliteloader::~Sqliteloader()
{
    sqlite3_finalize(rocket_);
    sqlite3_finalize(payloads_);
    sqlite3_close(db_);
}

void Sqliteloader::Fail(const std::string& reason) const
{
    Throwifstopped();  // a statement that gave up for a stop request
    throw Filefailure("Cannot build database " + path_.string() + ": " + reason);
}

void Sqliteloader::Execute(const std::string& statements)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, statements.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        Fail(reason);
    }
}

void Sqliteloader::Insert(sqlite3_stmt* statement, Table table, const Satz& record, const Rownumbers& numbers)
{
    int position = 1;
    for (const Value& value : values_.Row(table, record, numbers)) {
        std::string_view text = value.text;
        std::string& characters = characters_[static_cast<std::size_t>(position - 1)];
        if (value.column->source == Source::Date) {
            // "YYYY-MM-DD", the form SQLite's date functions read.
            characters.assign(text);
            std::replace(characters.begin(), characters.end(), '.', '-');
            text = characters;
        } else if (!value.isinteger && !Isvalidutf8(text)) {
            // SQLite's texts are UTF-8: text that is not becomes its characters (Appendutf8).
            characters.clear();
            Appendutf8(characters, text, value.filled);
            text = characters;
        }
        const int bound = value.isinteger
                              ? sqlite3_bind_int64(statement, position, value.integer)
                              : sqlite3_bind_text(statement, position, text.data(), static_cast<int>(text.size()),
                                                  SQLITE_STATIC);
        if (bound != SQLITE_OK) {
            Fail(sqlite3_errmsg(db_));
        }
        ++position;
    }
    const int stepped = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (stepped != SQLITE_DONE) {
        Fail(sqlite3_errmsg(db_));
    }
}

void Sqliteloader::Take(const Satz& record)
{
    if (failure_) {
        return;
    }
    const Rownumbers numbers = rows_.Next(record);
    try {
        if (numbers.startslaunch) {
            Insert(rocket_, Table::Rocket, record, numbers);
        }
        Insert(payloads_, Table::Payloads, record, numbers);
    } catch (const Filefailure& failure) {
        failure_ = failure;
    }
}

void Sqliteloader::Finish()
{
    if (failure_) {
        throw *failure_;
    }
    Execute(Scripttail(Sqldialect::SQLite));
    sqlite3_finalize(std::exchange(rocket_, nullptr));
    sqlite3_finalize(std::exchange(payloads_, nullptr));
    if (sqlite3_close(db_) != SQLITE_OK) {
        Fail("the database could not be closed");
    }
    db_ = nullptr;
    Throwifstopped();
    if (Inspect(temporary_->Target()).database) {
        Copyintotarget();
    } else {
        temporary_->Replacetarget();
    }
}

void Sqliteloader::Copyintotarget()
{
    // Renaming a file over a database that another program holds open, or whose crashed writer
    // left a journal, would corrupt it: SQLite itself writes the new pages into it instead, in
    // one transaction of the target, after it settled any journal and got the target's lock.
    const std::filesystem::path& target = temporary_->Target();
    const auto failed = [&](int code, const std::string& reason) {
        Throwifstopped();
        const int primary = code & 0xff;
        std::string why;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            why = "the database is in use by another program (waited " + std::to_string(timeout_.count()) + " s)";
        } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || code == SQLITE_READONLY_ROLLBACK ||
                   code == SQLITE_READONLY_RECOVERY) {
            why = "the database needs recovery (" + reason + ")";
        } else {
            why = reason;
        }
        Fail(why + "; it was left as it was");
    };
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const std::unique_ptr<sqlite3, Sqliteclose> into(raw);
    if (code != SQLITE_OK) {
        failed(code, raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(code));
    }
    sqlite3_extended_result_codes(raw, 1);
    Lockwait wait{std::chrono::steady_clock::now() + timeout_};
    sqlite3_busy_handler(raw, Waitforlock, &wait);
    sqlite3* rawfrom = nullptr;
    code = sqlite3_open_v2(temporary_->Name().c_str(), &rawfrom, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, Sqliteclose> from(rawfrom);
    if (code != SQLITE_OK) {
        Fail(rawfrom != nullptr ? sqlite3_errmsg(rawfrom) : sqlite3_errstr(code));
    }
    sqlite3_backup* backup = sqlite3_backup_init(raw, "main", rawfrom, "main");
    if (backup == nullptr) {
        failed(sqlite3_extended_errcode(raw), sqlite3_errmsg(raw));
    }
    // In steps, so that a stop request is looked at; the target's lock is held throughout.
    do {
        code = sqlite3_backup_step(backup, 4096);
    } while (code == SQLITE_OK && Stoprequested() == 0);
    const int finished = sqlite3_backup_finish(backup);  // undoes an unfinished copy
    if (code != SQLITE_DONE) {
        failed(code, sqlite3_errstr(code));
    }
    if (finished != SQLITE_OK) {
        failed(sqlite3_extended_errcode(raw), sqlite3_errmsg(raw));
    }
}

} // namespace skyledger
