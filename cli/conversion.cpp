#include "conversion.h"

#include "cli/progress.h"
#include "cli/urlinput.h"
#include "common/interrupt.h"
#include "db/databaseload.h"
#include "db/sqliteloader.h"
#include "import/backgroundconsumer.h"
#include "import/prefetchsource.h"

#include <unistd.h>

#include <iostream>

namespace skyledger {

namespace {

void Warn(std::string_view text)
{
    std::cerr << Programname << ": warning: " << text << '\n';
}

void Say(std::string_view text)
{
    std::cerr << Programname << ": " << text << '\n';
}

// The input as the options name it: a file, standard input, or a download held in memory.
class Input {
public:
    Input(const std::string& name, std::chrono::seconds timeout)
    {
        if (Isurlinput(name)) {
            body_ = Fetchurlinput(name, timeout);
            text_.emplace(Downloadedlog(body_));
        } else {
            file_.emplace(name);
        }
    }
    /// A regular file is read ahead on a thread of its own; a pipe is not, since a read from it
    /// may wait for ever after the load stopped.
    [[nodiscard]] Logsource& Source()
    {
        if (text_) {
            return *text_;
        }
        if (file_->Size() > 0) {
            prefetch_.emplace(*file_);
            return *prefetch_;
        }
        return *file_;
    }

private:
    std::string body_;
    std::optional<Filesource> file_;
    std::optional<Textsource> text_;
    std::optional<Prefetchsource> prefetch_;
};

} // namespace

void Errorsfilewriter::Write(std::string_view bytes)
{
    if (failure_) {
        return;
    }
    try {
        if (!file_) {
            file_.emplace(path_);
        }
        file_->Write(bytes);
    } catch (const Filefailure& failure) {
        failure_ = failure;
    }
}

void Errorsfilewriter::Startline(std::string_view text)
{
    if (lineopen_) {
        Write("\r\n");
    }
    Write(text);
    lineopen_ = true;
}

void Errorsfilewriter::Continueline(std::string_view more)
{
    Write(more);
}

void Errorsfilewriter::Commit()
{
    if (lineopen_) {
        Write("\r\n");
        lineopen_ = false;
    }
    if (failure_) {
        throw *failure_;
    }
    if (file_) {
        file_->Commit();
    }
}

void Fanout::Take(const Satz& record)
{
    for (Recordconsumer* consumer : consumers_) {
        consumer->Take(record);
    }
}

void Fanout::Baddate(std::size_t, std::string_view text)
{
    errors_.Startline(text);
}

void Fanout::Baddatecontinues(std::string_view more)
{
    errors_.Continueline(more);
}

void Fanout::Progress(std::uint64_t bytesread)
{
    for (Recordconsumer* consumer : consumers_) {
        consumer->Progress(bytesread);
    }
}

namespace {

// What an unfinished run leaves: nothing of it.
void Sayleftasitwas(const Options& options)
{
    if (options.writescript) {
        Say("no script was written");
    }
    if (options.database) {
        Say("the database was left as it was: " + options.database->shown);
    } else if (!options.sqlitedb.empty()) {
        Say("the database was left as it was: " + options.sqlitedb.string());
    }
}

int Convertonce(const Options& options)
{
    Input input(options.input, options.timeout);
    // A server is connected before the reading pass, so that an unreachable one is told at once.
    std::unique_ptr<Databaseload> server;
    if (options.database && options.database->kind != Dbkind::Sqlite) {
        server = Opendatabase(*options.database, {.timeout = options.timeout});
    }
    Scriptfile script(options.output);
    Scriptwriter writer(options.dialect, script);
    std::optional<Sqliteloader> database;
    if (!options.sqlitedb.empty()) {
        database.emplace(options.sqlitedb, Loadoptions{.timeout = options.timeout});
    }
    Errorsfilewriter errors(options.errorsfile);
    Fanout fanout(errors);
    if (options.writescript) {
        fanout.Add(writer);
    }
    if (database) {
        fanout.Add(*database);
    }
    if (server) {
        fanout.Add(server->Consumer());
    }
    Logsource& source = input.Source();  // once: a regular file starts its read-ahead here
    std::optional<Progressline> progress;
    if (!options.quiet && options.database && isatty(STDERR_FILENO) == 1) {
        progress.emplace(stderr, source.Size());
        fanout.Add(*progress);
    }

    if (options.writescript) {
        writer.Begin();
    }
    // Reading and cutting the lines on this thread, formatting, writing and loading on another.
    Backgroundconsumer background(fanout);
    const Readreport report = Readlaunchlog(source, background, {.Keepbaddates = false});
    // A value a database would refuse stops the load as a bad line does (the records after it
    // were not loaded, so it comes before any failure of the reading pass).
    std::optional<Loadfailure> refused;
    try {
        background.Finish();
    } catch (const Loadfailure& failure) {
        refused = failure;
    }
    if (progress) {
        progress->Clear();
    }

    if (report.Layoutsettled && !report.Headerrecognised) {
        Warn(Wrongformatmessage);
    }
    if (report.Layoutsettled) {
        errors.Commit();
        if (!options.quiet) {
            Say(Countmessage(report.Payloadcount));
        }
    }
    if (refused || report.Failure) {
        Say(Displayname(options.input) + ": " + (refused ? *refused : *report.Failure).what());
        if (options.writescript) {
            Say("no script was written");
        }
        if (options.database) {
            Say("the database was left as it was: " + options.database->shown);
        }
        return Exitbadline;
    }
    Throwifstopped();
    if (options.writescript) {
        writer.End();
        script.Commit();
    }
    if (progress) {
        progress->Step("adding the indexes");
    }
    if (database) {
        database->Finish();
    }
    if (server) {
        Throwifstopped();
        server->Finish();
    }
    if (progress) {
        progress->Clear();
    }
    if (options.database && !options.quiet) {
        Say("loaded into " + options.database->shown);
    }
    return Exitdone;
}

} // namespace

int Convert(const Options& options)
{
    try {
        return Convertonce(options);
    } catch (const Interrupted& stop) {
        // Everything the run made is gone by now: its destructors rolled back and removed it.
        Say(stop.what());
        Sayleftasitwas(options);
        return Exitstopped + stop.Signal();
    }
}

} // namespace skyledger
