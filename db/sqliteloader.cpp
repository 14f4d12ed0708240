#include "sqliteloader.h"

#include "common/utf8.h"

#include <sqlite3.h>

#include <climits>
#include <string>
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

} // namespace

Sqliteloader::Sqliteloader(const std::filesystem::path& path, [[maybe_unused]] const Loadoptions& options) : path_(path)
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
    temporary_.emplace(path);
    const int opened = sqlite3_open_v2(temporary_->Name().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        Fail(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened));
    }
    // The file is private until it is renamed into place, so no journal is needed.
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
        // SQLite's texts are UTF-8: text that is not becomes its characters (Appendutf8).
        std::string_view text = value.text;
        if (!value.isinteger && !Isvalidutf8(text)) {
            std::string& characters = characters_[static_cast<std::size_t>(position - 1)];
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
    temporary_->Replacetarget();
}

} // namespace skyledger
