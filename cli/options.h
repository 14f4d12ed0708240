// Command-line options of skyledger2sql-cli.
#pragma once

#include "db/dburl.h"
#include "sql/dialect.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyledger {

inline constexpr std::string_view Programname = "skyledger2sql-cli";

inline constexpr int Exitdone = 0;
inline constexpr int Exitbadline = 1;
inline constexpr int Exitusage = 2;
inline constexpr int Exitfile = 3;
/// A run stopped by a signal exits with 128 and the signal's number, as a shell reports it.
inline constexpr int Exitstopped = 128;

struct Options {
    Sqldialect dialect = Sqldialect::MySQL;
    std::string input;                  // a file, or "-" for standard input
    std::string output;                 // empty or "-": standard output
    std::filesystem::path errorsfile;   // empty: errors.txt in the settings folder
    std::filesystem::path sqlitedb;     // empty: no database
    std::optional<Dburl> database;      // --db: a server to load into (sqlite: goes to sqlitedb)
    bool writescript = true;            // false with --db and without --output
    bool quiet = false;
    bool passwordprompt = false;        // -W: ask for the password of --db at the terminal
    std::chrono::seconds timeout{30};   // a URL INPUT that sends nothing this long fails
};

/// The longest --timeout: a timer counts in int milliseconds.
inline constexpr std::chrono::seconds Maxtimeout{2147483};

/// What the parse decided besides the options: whether to stop at once (help, version, usage
/// error) with which text and exit code.
struct Parseresult {
    bool exitnow = false;
    int exitcode = Exitdone;
    std::string text;
};

Parseresult Parseoptions(int argc, const char* const* argv, Options& options);

/// Overwrites the passwords of --db URLs in the command line, so that other users' ps or
/// /proc/PID/cmdline no longer show them. Call after Parseoptions.
void Wipecommandlinepasswords(int argc, char** argv) noexcept;

/// errors.txt in the settings folder the window uses as well.
std::filesystem::path Defaulterrorsfile(const char* argv0);

/// How messages name the input: "standard input" for "-".
std::string Displayname(const std::string& input);

} // namespace skyledger
