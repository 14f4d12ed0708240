#include "conversion.h"

#include "cli/progress.h"
#include "cli/urlinput.h"
#include "db/mariadbloader.h"
#include "db/postgresloader.h"
#include "db/sqliteloader.h"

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
    explicit Input(const std::string& name)
    {
        if (Isurlinput(name)) {
            body_ = Fetchurlinput(name);
            text_.emplace(Downloadedlog(body_));
        } else {
            file_.emplace(name);
        }
    }
    [[nodiscard]] Logsource& Source() { return file_ ? static_cast<Logsource&>(*file_) : *text_; }

private:
    std::string body_;
    std::optional<Filesource> file_;
    std::optional<Textsource> text_;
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

// The server of --db, connected before the reading pass, so that an unreachable server is told
// before the input is read.
class Serverload {
public:
    explicit Serverload(const std::optional<Dburl>& url)
    {
        if (!url) {
            return;
        }
        shown_ = url->shown;
        if (url->kind == Dbkind::Postgresql) {
            postgres_.emplace(*url);
        } else if (url->kind == Dbkind::Mariadb) {
            mariadb_.emplace(*url);
        }
    }
    [[nodiscard]] Recordconsumer* Consumer()
    {
        return postgres_ ? static_cast<Recordconsumer*>(&*postgres_) : mariadb_ ? &*mariadb_ : nullptr;
    }
    void Finish()
    {
        if (postgres_) {
            postgres_->Finish();
        }
        if (mariadb_) {
            mariadb_->Finish();
        }
    }
    [[nodiscard]] const std::string& Shown() const noexcept { return shown_; }

private:
    std::string shown_;
    std::optional<Postgresloader> postgres_;
    std::optional<Mariadbloader> mariadb_;
};

} // namespace

int Convert(const Options& options)
{
    Input input(options.input);
    Serverload server(options.database);
    Scriptfile script(options.output);
    Scriptwriter writer(options.dialect, script);
    std::optional<Sqliteloader> database;
    if (!options.sqlitedb.empty()) {
        database.emplace(options.sqlitedb);
    }
    Errorsfilewriter errors(options.errorsfile);
    Fanout fanout(errors);
    if (options.writescript) {
        fanout.Add(writer);
    }
    if (database) {
        fanout.Add(*database);
    }
    if (Recordconsumer* consumer = server.Consumer()) {
        fanout.Add(*consumer);
    }
    std::optional<Progressline> progress;
    if (!options.quiet && options.database && isatty(STDERR_FILENO) == 1) {
        progress.emplace(stderr, input.Source().Size());
        fanout.Add(*progress);
    }

    if (options.writescript) {
        writer.Begin();
    }
    const Readreport report = Readlaunchlog(input.Source(), fanout, {.Keepbaddates = false});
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
    if (report.Failure) {
        Say(Displayname(options.input) + ": " + report.Failure->what());
        if (options.writescript) {
            Say("no script was written");
        }
        if (options.database) {
            Say("the database was left as it was: " + options.database->shown);
        }
        return Exitbadline;
    }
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
    server.Finish();
    if (progress) {
        progress->Clear();
    }
    if (options.database && !options.quiet) {
        Say("loaded into " + options.database->shown);
    }
    return Exitdone;
}

} // namespace skyledger
