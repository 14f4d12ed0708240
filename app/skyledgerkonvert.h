// The main window: opens or downloads a launch log, hands it to the reader, and exports the
// SQL script in the chosen dialect.
#pragma once

#include "common/foldersettings.h"
#include "app/helpwindow.h"
#include "app/opendialog.h"
#include "app/statuspanel.h"
#include "app/windowplaces.h"
#include "net/httpclient.h"
#include "import/launchstore.h"
#include "import/reader.h"
#include "sql/dialect.h"

#include <QColor>
#include <QFileDialog>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <exception>
#include <memory>

class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QThread;

namespace skyledger {

inline constexpr char Applicationtitle[] = "Skyledgerconverter V 1.0";

/// Standard error report: the failure's text with a full stop appended unless it has one.
[[nodiscard]] QString Errorreporttext(const QString& message);

/// Shows `failure` in the standard error report: an error box titled with the application
/// title and one OK button.
void Showerrorreport(QWidget* parent, const std::exception& failure);

/// Kinds of the reader's messages.
enum class Messagekind { Error, Information };

class Tskyledgerkonvert : public QMainWindow {
    Q_OBJECT

public:
    explicit Tskyledgerkonvert(Foldersettings folders, QWidget* parent = nullptr);
    ~Tskyledgerkonvert() override;

    // The window's state, readable for the start-up code and for tests.
    [[nodiscard]] const QString& Logfilename() const noexcept { return logfilename_; }
    [[nodiscard]] Sqldialect Dialect() const noexcept { return dialect_; }
    [[nodiscard]] const QString& Downloadurl() const noexcept { return downloadurl_; }
    /// The records of the last load, and what its reading pass reported.
    [[nodiscard]] const Launchstore& Store() const noexcept { return store_; }
    [[nodiscard]] const Readreport& Lastreport() const noexcept { return lastreport_; }
    [[nodiscard]] QString Statustext() const;
    [[nodiscard]] QColor Statuscolour() const;
    /// What the window's body says about the loaded log, one line each: the file, its counts, the
    /// chosen dialect, the last export.
    [[nodiscard]] QStringList Loginfo() const;
    /// The dialogs' folders, the windows' places and the recent files, kept between runs.
    [[nodiscard]] Windowplaces& Places() noexcept { return places_; }
    [[nodiscard]] QFileDialog& Opendialog1() noexcept { return opendialog_; }
    [[nodiscard]] QFileDialog& SaveDialog() noexcept { return savedialog_; }
    [[nodiscard]] Thelpwindow* Helpwindow() const noexcept { return helpwindow_; }
    /// The download's HTTP client.
    [[nodiscard]] Httpclient& Load() noexcept { return load_; }

    /// The menu entries by their names: Open2, Download2, Recentfiles (a submenu's entry),
    /// ExportasSQL1, ExporttoDatabase1, Close1,
    /// MySQL1, SQLite1, MSSQL1, PostgreSQL1, Launchdata1, Helpmnu, Infomnu, Getnewversion.
    [[nodiscard]] QAction* Menuentry(const QString& name) const;

    /// The load step: reads `Logfilename` into a fresh store on a worker thread, the progress
    /// showing beside the status text with Cancel, and returns at once. When the read is done
    /// the store and the report are swapped in, then come the reader's messages, errors.txt and
    /// the failure's error report; Loadended follows. A file that cannot be read ends the step
    /// silently, as does Cancel: the earlier log stays loaded. Enables "Export as SQL" when the
    /// reader returned normally. While a read runs, the commands that start a load or an export
    /// are disabled; a read that ends while an export runs is swapped in after the export.
    void Loadlogfile(bool report);

    /// Opens `name` as "&Open File..." does once its dialog is confirmed: the load step with its
    /// messages. A file that cannot be opened, which the dialog would refuse, ends in the standard
    /// error report (and Loadended). While a read or an export runs, the file is opened once it
    /// is over (the last one asked for).
    void Openlogfile(const QString& name);

    /// A read runs on the worker thread.
    [[nodiscard]] bool Reading() const noexcept { return reader_ != nullptr; }
    /// "Export as SQL" writes its script on the worker thread.
    [[nodiscard]] bool Writing() const noexcept { return writer_ != nullptr; }
    /// Asks the running read or script export to stop, as its Cancel button does. A read: the
    /// earlier log stays loaded, and Loadended follows without a message. A script export: no
    /// file is written, an existing one stays as it was.
    void Cancelread();

signals:
    /// A load step replaced the store and the report, also when the reader stopped at a bad
    /// line; sent before the reader's messages are shown.
    void Loaded();
    /// A load step is over: after its messages and error report, whether it loaded, stopped,
    /// was cancelled or found no readable file.
    void Loadended();
    /// The share of the log read so far, in percent; sent from the worker thread.
    void Readprogress(int percent);
    /// "&Launch Data" (Ctrl+D): the data window is shown by whoever listens.
    void Launchdatarequested();
    /// "&Info" (Ctrl+I): the Info dialog is shown by whoever listens.
    void Inforequested();
    /// "Get new &Version": the update check runs in whoever listens.
    void Getnewversionrequested();
    /// Cancel was clicked while the update check ran: whoever runs it ends its transfer.
    void Canceltransferrequested();

protected:
    /// Keeps the window's size and place for the next run.
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void Createmenu();
    void Createstatuspanel();
    void Createdialogs();
    void Sizeandcentre();

    /// While a transfer runs: Cancel shows beside the status text, and the commands that start a
    /// transfer or a load are disabled.
    void Showtransferrunning(bool running);
    void Cancelclick();

    // Menu commands.
    void Loaddatei();
    void Downloadclick();
    void ExportasSQL1Click();
    void ExporttoDatabase1Click();
    void Close1Click();
    void Choosedialect(QAction* entry, Sqldialect dialect);
    void Uncheckdialects();
    void Launchdataclick();
    void Helpbutclick();
    void Infomnuclick();
    void Getnewversionclick();

    // The read on the worker thread.
    struct Readjob;
    void Startread(const QString& filename, bool report, bool download);
    void Finishread();
    /// Swaps in what a finished read found, then its messages and errors.txt; throws its failure.
    void Takeread(Readjob& job);
    void Showreadrunning(bool running);
    void Stopreader();
    void Openpending();
    struct Scriptjob;
    void Startscript(const QString& filename);
    void Finishscript();
    void Stopwriter();

    // Download steps.
    [[nodiscard]] bool Askforurl();
    void Fetchsaveandload();
    void Loadwork(qint64 count);

    /// Selects filter `entry` (counted from 1) of the save dialog, proposing `proposal`.
    void Selectsavefilter(int entry, const QString& proposal);
    void Setstatus(const QString& text, const QColor& colour);
    /// The body and the title after a load, a new dialect or an export.
    void Showloginfo();
    void Fillrecentmenu();
    void Openrecent(const QString& filename);
    void Showmessage(Messagekind kind, std::string_view text);
    [[nodiscard]] QColor Buttonface() const;

    /// Runs a menu command; a failure it does not handle ends it with the standard error report.
    template <typename Command>
    void Runcommand(Command command);

    Foldersettings folders_;
    Windowplaces places_;
    Launchstore store_;
    std::size_t launchcount_ = 0;  // of the store
    QString loadedfile_;           // the file of the store
    QString lastexport_;           // since the last load
    bool statusisexport_ = false;  // the status shows an export's message
    Readreport lastreport_;

    QString logfilename_;
    Sqldialect dialect_ = Sqldialect::MySQL;
    QString downloadurl_;
    QString saveproposal_;  // the name the save dialog proposes next
    QString helpfile_;

    Topendialog opendialog_;
    QFileDialog savedialog_;
    Httpclient load_;
    Tstatuspanel* panel1_ = nullptr;
    std::array<Tstatuspanel*, 4> info_{};
    QMenu* recent_ = nullptr;
    QPushButton* cancelbut_ = nullptr;
    QMenu* sql1_ = nullptr;
    QPointer<Thelpwindow> helpwindow_;

    QThread* reader_ = nullptr;        // runs the read of job_
    std::shared_ptr<Readjob> job_;
    unsigned readgeneration_ = 0;      // tells a finished read from an earlier, cancelled one
    QProgressBar* readprogress_ = nullptr;
    bool exportwasenabled_ = false;    // before the read began
    bool exporting_ = false;           // the Export to Database dialog is open
    QString pendingfile_;              // to open once the read or the export is over
    bool downloading_ = false;         // Download File... runs, its read included
    bool readdone_ = false;            // the read ended while an export used the store
    QThread* writer_ = nullptr;        // writes the script of scriptjob_
    std::shared_ptr<Scriptjob> scriptjob_;
};

} // namespace skyledger
