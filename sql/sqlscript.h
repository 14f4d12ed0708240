// The SQL script that creates the database Skyledger with the tables rocket and payloads, in
// three dialects.
#pragma once

#include "import/satz.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skyledger {

enum Sqldialect : std::uint8_t { MySQL = 0, SQLite = 1, MSSQL = 2 };

/// The script buffer: an append-only list of text entries. The entries are kept in one block,
/// each followed by CR LF, so the saved script is `text()` as it stands.
class Sqllist {
public:
    void clear() noexcept;
    void append(std::string_view entry);

    /// Builds an entry in place: append its parts to the returned text, then call endentry().
    [[nodiscard]] std::string& beginentry() noexcept { return text_; }
    void endentry();

    [[nodiscard]] std::size_t size() const noexcept { return ends_.size(); }
    [[nodiscard]] bool empty() const noexcept { return ends_.empty(); }
    [[nodiscard]] std::string_view operator[](std::size_t index) const;

    /// Every entry followed by CR LF: the script file's contents.
    [[nodiscard]] std::string_view text() const noexcept { return text_; }

    void reserve(std::size_t bytes, std::size_t entries);

private:
    std::string text_;
    std::vector<std::size_t> ends_;  // offset just past each entry's CR LF
};

/// Column names in the order of the record fields.
inline constexpr std::array<std::string_view, 13> Columnnames{
    "Launchid", "LaunchDate", "LaunchTime", "Cospar", "Payload", "Originalname", "Satcat",
    "LaunchVehicle", "Launchnumber", "Launchsite", "Ref", "DateCode", "Success"};

void Databasegroup(Sqllist& list, Sqldialect dialect);
void Droptables(Sqllist& list, Sqldialect dialect);
void Createtables(Sqllist& list, Sqldialect dialect);
void Starttransaction(Sqllist& list, Sqldialect dialect);
void Commitandindex(Sqllist& list);

/// The transaction start, one rocket entry per launch and one payloads entry per record, the
/// commit and the indexes.
void Insertrows(Sqllist& list, const Satzarray& store, Sqldialect dialect);

/// `text` as a quoted SQL literal: quotes doubled (and backslashes too for MySQL), an empty
/// text becomes "-", blank and control characters trimmed from both ends, NUL characters left out.
[[nodiscard]] std::string Sqlvalue(std::string_view text, Sqldialect dialect);

/// Appends Sqlvalue(text, dialect) to `out`.
void Appendsqlvalue(std::string& out, std::string_view text, Sqldialect dialect);

/// "YYYY.MM.DD" of a date value counting days since 30 December 1899.
[[nodiscard]] std::string Formatdatecode(double datecode);

/// Empties `list` and builds the whole script for `dialect` from `store`.
const Sqllist& Makesql(Sqllist& list, const Satzarray& store, Sqldialect dialect);

} // namespace skyledger
