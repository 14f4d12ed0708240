/*
 * Turns the command line into Options and a Parseresult, and gives main the helpers around them.
 * Parseoptions walks argv once, filling Options in place, and returns early with help, version or
 * a usage error; only a parse that reaches its end leaves exitnow false. Wipecommandlinepasswords
 * must come after it and walks argv the same way for --db values. Defaulterrorsfile and
 * Displayname name the errors file and the input in messages.
 */
#include "options.h"

#include "common/foldersettings.h"
#include "import/reader.h"
#include "sql/dialect.h"

#include <charconv>
#include <cstdlib>
#include <system_error>
#include <vector>

#ifndef SKYLEDGER_VERSION
// Used by --version when the build defines no version of its own.
#define SKYLEDGER_VERSION "0"
#endif

namespace skyledger {

namespace {

constexpr std::string_view Usage =
    "Usage: skyledger2sql-cli [-d|--dialect mysql|sqlite|mssql|postgresql] [-o|--output FILE]\n"
    "                         [--errors FILE] [--sqlite-db FILE] [--db URL]\n"
    "                         [-W|--password-prompt] [--timeout SECONDS] [-q|--quiet] INPUT\n";

constexpr std::string_view Helptext =
    "Converts a launch log into an SQL script that creates the database Skyledger with the\n"
    "tables rocket (one row per launch) and payloads (one row per payload).\n"
    "\n"
    "  INPUT                  the launch-log file, an http:// or https:// URL,\n"
    "                         or - for standard input\n"
    "  -d, --dialect DIALECT  mysql (default), sqlite, mssql or postgresql (postgres)\n"
    "  -o, --output FILE      where the script goes (default: standard output)\n"
    "      --errors FILE      where the lines whose date does not convert are listed\n"
    "                         (default: errors.txt in the settings folder)\n"
    "      --sqlite-db FILE   also build a ready SQLite database file\n"
    "      --db URL           load the tables straight into a database; the script is\n"
    "                         then written only with --output. URL is one of\n"
    "                         postgresql://[USER[:PASSWORD]@][HOST][:PORT][/DATABASE][?...]\n"
    "                         mariadb://[USER[:PASSWORD]@][HOST][:PORT][/DATABASE]\n"
    "                           [?socket=PATH&sslmode=MODE&sslrootcert=FILE]\n"
    "                         (or mysql://), sqlite:PATH\n"
    "  -W, --password-prompt  ask for the password of --db at the terminal (it wins\n"
    "                         over one in the URL or the environment)\n"
    "      --timeout SECONDS  a URL INPUT that sends nothing for SECONDS fails, and so\n"
    "                         does any wait on a database of --db or --sqlite-db\n"
    "                         (default: 30)\n"
    "  -q, --quiet            do not print the count of payloads read, nor the progress\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Exit status: 0 done, 1 the load stopped at a bad line, 2 usage error,\n"
    "3 a file could not be read or written (or a URL INPUT could not be fetched),\n"
    "or the database failed; 130 and 143 stopped by SIGINT (Ctrl+C) or SIGTERM.\n";

// Every usage error stops the run at once with Exitusage, printing the problem followed by the
// usage lines.
Parseresult Usageerror(const std::string& problem)
{
    return {true, Exitusage, std::string(Programname) + ": " + problem + "\n" + std::string(Usage)};
}

bool Parsedialect(std::string_view name, Sqldialect& dialect)
{
    // An unknown name leaves the dialect as it was and returns false, so the caller reports it.
    const auto found = Dialectnamed(name);
    if (found) {
        dialect = *found;
    }
    return found.has_value();
}

// Whole seconds from 1 to Maxtimeout.
bool Parsetimeout(std::string_view text, std::chrono::seconds& timeout)
{
    long long seconds = 0;
    // from_chars accepts no '+', no blanks and no unit: "+5" and " 5" fail at once, and "30s"
    // stops at 's', so the end check refuses it. The range check keeps out 0 and negative values,
    // and 2147483 seconds is 2147483000 ms, still under the int limit of 2147483647.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc{} || end != text.data() + text.size() || seconds < 1 || seconds > Maxtimeout.count()) {
        return false;
    }
    timeout = std::chrono::seconds(seconds);
    return true;
}

} // namespace

Parseresult Parseoptions(int argc, const char* const* argv, Options& options)
{
    // Arguments that are not options are gathered first, so the number of inputs is checked only
    // after the whole line has been read.
    std::vector<std::string_view> inputs;
    bool onlyinputs = false;
    bool outputgiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, whatever it looks
        // like: "-o -" sends the script to "-", and a value that starts with '-' is never read as
        // an option.
        const auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view text;
        // A lone "-" is standard input, not an option; after "--" every argument is an input, even
        // one that starts with '-'.
        if (onlyinputs || arg == "-" || !arg.starts_with('-')) {
            inputs.push_back(arg);
        } else if (arg == "--") {
            onlyinputs = true;
        } else if (arg == "-h" || arg == "--help") {
            // Help and version end the parse where they stand, so later arguments are not checked.
            return {true, Exitdone, std::string(Usage) + "\n" + std::string(Helptext)};
        } else if (arg == "--version") {
            return {true, Exitdone, std::string(Programname) + " " + SKYLEDGER_VERSION + "\n"};
        } else if (arg == "-W" || arg == "--password-prompt") {
            options.passwordprompt = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-d" || arg == "--dialect") {
            if (!value(text)) {
                return Usageerror(std::string(arg) + " needs a dialect");
            }
            if (!Parsedialect(text, options.dialect)) {
                return Usageerror("unknown dialect \"" + std::string(text) + "\" (mysql, sqlite, mssql or postgresql)");
            }
        } else if (arg == "-o" || arg == "--output") {
            if (!value(text)) {
                return Usageerror(std::string(arg) + " needs a file name");
            }
            // Unlike --errors, -o accepts an empty name, which Options reads as standard output; a
            // later -o overrides an earlier one, as later -d and --timeout values do.
            options.output = text;
            outputgiven = true;
        } else if (arg == "--errors") {
            if (!value(text) || text.empty()) {
                return Usageerror("--errors needs a file name");
            }
            options.errorsfile = text;
        } else if (arg == "--sqlite-db") {
            if (!value(text) || text.empty()) {
                return Usageerror("--sqlite-db needs a file name");
            }
            // Refuses a second --sqlite-db as well as one given after --db sqlite:; the same check
            // under --db covers the other order.
            if (!options.sqlitedb.empty()) {
                return Usageerror("two SQLite databases given (--sqlite-db and --db sqlite:)");
            }
            options.sqlitedb = text;
        } else if (arg == "--db") {
            if (!value(text) || text.empty()) {
                return Usageerror("--db needs a database URL");
            }
            if (options.database) {
                return Usageerror("--db given twice");
            }
            try {
                options.database = Parsedburl(text);
            } catch (const Urlerror& error) {
                return Usageerror(error.what());
            }
            // A sqlite: URL stays in database and also fills sqlitedb, so the file is built
            // through the SQLite path while the run still counts as --db for writescript.
            if (options.database->kind == Dbkind::Sqlite) {
                if (!options.sqlitedb.empty()) {
                    return Usageerror("two SQLite databases given (--sqlite-db and --db sqlite:)");
                }
                options.sqlitedb = options.database->path;
            }
        } else if (arg == "--timeout") {
            if (!value(text)) {
                return Usageerror("--timeout needs a number of seconds");
            }
            if (!Parsetimeout(text, options.timeout)) {
                return Usageerror("--timeout takes whole seconds from 1 to " + std::to_string(Maxtimeout.count()) +
                                  ", not \"" + std::string(text) + "\"");
            }
        } else {
            // "--db=URL" is not read as --db, but its password must not be shown.
            return Usageerror("unknown option " + Shownurl(arg));
        }
    }
    // Exactly one INPUT is allowed; the message tells none apart from two or more.
    if (inputs.size() != 1) {
        return Usageerror(inputs.empty() ? "no INPUT given" : "more than one INPUT given");
    }
    // Checked after the loop, so -W may come before or after --db; a sqlite: URL does not satisfy
    // it.
    if (options.passwordprompt && (!options.database || options.database->kind == Dbkind::Sqlite)) {
        return Usageerror("--password-prompt needs --db with a postgresql:// or mariadb:// URL");
    }
    options.input = inputs.front();
    options.writescript = !options.database || outputgiven;
    return {};
}

void Wipecommandlinepasswords(int argc, char** argv) noexcept
{
    // The bound i + 1 < argc keeps the value after --db inside argv; a --db at the very end, with
    // nothing after it, is left alone.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        // Stops at "--", where the parser also stops reading options.
        if (arg == "--") {
            return;
        }
        if (arg == "--db") {
            ++i;
            // Passes Wipepasswords a view over argv's own storage rather than a copy.
            Wipepasswords({argv[i], std::char_traits<char>::length(argv[i])});
        }
    }
}

std::filesystem::path Defaulterrorsfile(const char* argv0)
{
    std::error_code error;
    // The program's real path comes from /proc/self/exe with symlinks resolved; where that fails,
    // argv[0] made absolute against the current directory is used instead.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        program = std::filesystem::absolute(argv0, error);
    }
    return Defaultsettingsfolder(program) + std::string(Errorsfilename);
}

std::string Displayname(const std::string& input)
{
    return input == "-" ? "standard input" : input;
}

} // namespace skyledger
