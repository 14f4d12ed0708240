// skyledger2sql-cli: converts a launch log into an SQL script from the command line.

#include "cli/conversion.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "common/interrupt.h"
#include "db/dburl.h"

#include <exception>
#include <iostream>
#include <new>

// Parses the options, then at once wipes the --db passwords out of argv, whether or not the parse
// succeeded. Help, version and usage errors exit with the parse's text, which goes to standard
// output only for code 0. With -W the password is asked for and stored in the --db URL;
// Parseoptions has already made sure that --db names a server. Interrupt handlers are installed
// only just before Convert. A Urlerror exits with Exitusage, and any other exception, out of
// memory included, exits with Exitfile.
int main(int argc, char** argv)
{
    using namespace skyledger;
    Options options;
    try {
        const Parseresult parsed = Parseoptions(argc, argv, options);
        Wipecommandlinepasswords(argc, argv);
        if (parsed.exitnow) {
            (parsed.exitcode == 0 ? std::cout : std::cerr) << parsed.text;
            return parsed.exitcode;
        }
        if (options.passwordprompt) {
            const std::string& shown = options.database->shown;
            auto password = Askpassword("Password for " + shown + ": ");
            if (!password) {
                std::cerr << Programname << ": --password-prompt needs a terminal to ask at\n";
                return Exitusage;
            }
            options.database->password = std::move(*password);
        }
        Installinterrupthandlers();
        if (options.errorsfile.empty()) {
            options.errorsfile = Defaulterrorsfile(argv[0]);
        }
        return Convert(options);
    } catch (const Urlerror& failure) {
        std::cerr << Programname << ": " << failure.what() << '\n';
        return Exitusage;
    } catch (const std::bad_alloc&) {
        std::cerr << Programname << ": out of memory\n";
        return Exitfile;
    } catch (const std::exception& failure) {
        std::cerr << Programname << ": " << failure.what() << '\n';
        return Exitfile;
    }
}
