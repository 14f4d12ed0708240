// Database URLs of the command line and the window: which server or file a load goes to.
// Parsing is pure (no library, no network), so it is fuzzed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skyledger {

enum class Dbkind : std::uint8_t { Postgresql, Mariadb, Sqlite };

/// A URL that does not name a database the way a loader needs it; the message says what is
/// wrong, without the password.
class Urlerror : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The database a load goes to.
struct Dburl {
    Dbkind kind = Dbkind::Sqlite;
    /// postgresql:// or postgres://: the URL as given (its scheme in small letters), for libpq.
    /// sqlite:: unused.
    std::string text;
    /// How messages name the server or file: Shownurl, the password masked.
    std::string shown;

    // mariadb:// and mysql://, percent escapes decoded. Empty user and host: the client's defaults.
    std::string user;
    /// Also for postgresql://: a password asked for at the terminal, which wins over the URL's.
    std::optional<std::string> password;
    std::string host;
    unsigned port = 0;  // 0: the client's default
    std::string database = "Skyledger";
    std::string socket;
    /// TLS, in libpq's words: disable, prefer, require, verify-ca or verify-full; empty: the
    /// library's default. `sslrootcert` is the file of the certificate authorities to trust.
    std::string sslmode;
    std::string sslrootcert;

    /// sqlite:PATH: the database file.
    std::string path;

    friend bool operator==(const Dburl&, const Dburl&) = default;
};

inline constexpr std::string_view Dburlforms =
    "postgresql://[USER[:PASSWORD]@][HOST][:PORT][/DATABASE][?PARAMETERS] (as libpq takes it),\n"
    "mariadb://[USER[:PASSWORD]@][HOST][:PORT][/DATABASE][?socket=PATH&sslmode=MODE&sslrootcert=FILE]\n"
    "(or mysql://), sqlite:PATH";

/// Parses a database URL. Throws Urlerror.
[[nodiscard]] Dburl Parsedburl(std::string_view text);

/// `text` with every password replaced by "****": the user part's (from its first ":" to the
/// last "@", so that an unescaped "@", "?" or "/" in a password stays hidden) and the value of
/// every parameter whose name ends in "password" (any case, percent escapes decoded:
/// password=, PASSWORD=, %70assword=, sslpassword=). Safe on any text, a URL or not.
[[nodiscard]] std::string Maskedurl(std::string_view text);

/// Every text of `url` that a library may take for a password (the parts Maskedurl hides, their
/// pieces between "@"s, each as written and with percent escapes decoded): what a message from
/// a library must not show.
[[nodiscard]] std::vector<std::string> Passwordtexts(std::string_view url);

/// Overwrites, in place, every character Maskedurl would hide with "x": for a command line that
/// other users can read while the program runs.
void Wipepasswords(std::span<char> text) noexcept;

/// `message` with every occurrence of the `passwords` replaced by "****".
[[nodiscard]] std::string Scrubbed(std::string_view message, const std::vector<std::string>& passwords);

/// How messages name a URL: Maskedurl of it with every control character (NUL included) shown as
/// "?", so that a message stays one line of text.
[[nodiscard]] std::string Shownurl(std::string_view text);

/// A connection as a dialog gives it, field by field. For SQLite, `database` is the file.
struct Dbfields {
    Dbkind kind = Dbkind::Mariadb;
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
    std::string database;
    std::string socket;  // MariaDB: the socket file; PostgreSQL: the folder of the socket
    std::string sslmode;      // empty, disable, prefer, require, verify-ca or verify-full
    std::string sslrootcert;  // the certificate authorities' file

    friend bool operator==(const Dbfields&, const Dbfields&) = default;
};

/// The URL of the fields, which Parsedburl reads; with or without the password.
[[nodiscard]] std::string Dburltext(const Dbfields& fields, bool withpassword);

/// The fields of a parsed mariadb:// or sqlite: URL (a postgresql:// URL keeps only its text).
[[nodiscard]] Dbfields Fieldsof(const Dburl& url);

} // namespace skyledger
