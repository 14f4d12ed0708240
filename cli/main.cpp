// skyledger2sql-cli: converts a launch log into an SQL script from the command line.

#include "cli/options.h"
#include "cli/sqlitedb.h"
#include "cli/urlinput.h"
#include "import/reader.h"
#include "common/textfile.h"
#include "sql/sqlscript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <unistd.h>

namespace {

using namespace skyledger;


// The reader's messages go to standard error; --quiet silences the count only.
class Stderrreporter final : public Reporter {
public:
    void Showmessage(Messagekind kind, std::string_view text) override
    {
        std::cerr << Programname << (kind == Messagekind::Error ? ": warning: " : ": ") << text << '\n';
    }
};

void Writestdout(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Filefailure(std::string("Cannot write standard output: ") + std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string Readinput(const Options& options)
{
    if (options.input == "-") {
        return Readtextfile("/dev/stdin");
    }
    if (Isurlinput(options.input)) {
        return Fetchurlinput(options.input, options.timeout);
    }
    return Readtextfile(options.input);
}

int Convert(const Options& options)
{
    Importstate state;
    {
        // The text and its lines are dropped as soon as the store holds the records.
        const std::string text = Readinput(options);
        const std::vector<std::string_view> lines = Splitlines(text);
        Stderrreporter reporter;
        Readpayloads(lines, !options.quiet, state, reporter, options.errorsfile);
    }

    Sqllist list;
    Makesql(list, state.Payloadstore, options.dialect);
    if (options.output.empty() || options.output == "-") {
        Writestdout(list.text());
    } else {
        Writefileatomically(options.output, list.text());
    }
    if (!options.sqlitedb.empty()) {
        if (options.dialect != SQLite) {
            Makesql(list, state.Payloadstore, SQLite);
        }
        Buildsqlitedatabase(options.sqlitedb, list);
    }
    return Exitdone;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        const Parseresult parsed = Parseoptions(argc, argv, options);
        if (parsed.exitnow) {
            (parsed.exitcode == 0 ? std::cout : std::cerr) << parsed.text;
            return parsed.exitcode;
        }
        if (options.errorsfile.empty()) {
            options.errorsfile = Defaulterrorsfile(argv[0]);
        }
        return Convert(options);
    } catch (const Loadfailure& failure) {
        std::cerr << Programname << ": " << Displayname(options.input) << ": " << failure.what()
                  << "\n" << Programname << ": no script was written\n";
        return Exitbadline;
    } catch (const Filefailure& failure) {
        std::cerr << Programname << ": " << failure.what() << '\n';
        return Exitfile;
    } catch (const std::bad_alloc&) {
        std::cerr << Programname << ": out of memory\n";
        return Exitfile;
    } catch (const std::exception& failure) {
        std::cerr << Programname << ": " << failure.what() << '\n';
        return Exitfile;
    }
}
