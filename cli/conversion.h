// One run of the command line: the reading pass feeds the script, the SQLite database and the
// list of lines whose date does not convert, all at once; each output is committed only at the
// end, in the order the user reads about them.
#pragma once

#include "cli/options.h"
#include "common/textfile.h"
#include "import/reader.h"
#include "sql/sqlscript.h"

#include <memory>
#include <optional>
#include <vector>

namespace skyledger {

/// Writes the lines whose date does not convert into a file that is made only when there is one,
/// each line followed by CR LF. Keeps the first failure, like Filesink.
class Errorsfilewriter {
public:
    explicit Errorsfilewriter(std::filesystem::path path) : path_(std::move(path)) {}
    void Startline(std::string_view text);
    void Continueline(std::string_view more);
    /// Throws the kept failure, or the failure of the commit; nothing without a line.
    void Commit();

private:
    void Write(std::string_view bytes);

    std::filesystem::path path_;
    std::optional<Atomicfile> file_;
    std::optional<Filefailure> failure_;
    bool lineopen_ = false;
};

/// Hands every record to several consumers, and the lines with a bad date to the errors file.
class Fanout final : public Recordconsumer {
public:
    explicit Fanout(Errorsfilewriter& errors) : errors_(errors) {}
    void Add(Recordconsumer& consumer) { consumers_.push_back(&consumer); }

    void Take(const Satz& record) override;
    void Baddate(std::size_t line, std::string_view text) override;
    void Baddatecontinues(std::string_view more) override;
    void Progress(std::uint64_t bytesread) override;

private:
    Errorsfilewriter& errors_;
    std::vector<Recordconsumer*> consumers_;
};

/// Converts as the options say; returns the exit status. Messages go to standard error. A stop
/// request (SIGINT, SIGTERM) ends the run with nothing of it left behind: Exitstopped plus the
/// signal's number.
int Convert(const Options& options);

} // namespace skyledger
