/*
 * Runs the converter's main window: its menus, its status panel and the commands behind them.
 * Reading a launch log and writing an SQL script each run on a QThread with a shared job object
 * (Readjob, Scriptjob). The worker fills the job, and the window takes it once the thread's
 * finished signal arrives; a cancel flag in the job stops the worker by throwing Readcancelled.
 * Reads, script writes and the database export all use store_, so a read that ends meanwhile is
 * parked in readdone_, and a file asked for meanwhile waits in pendingfile_ until Openpending.
 * Every menu command runs through Runcommand, which shows a std::exception as an error box.
 */
#include "skyledgerkonvert.h"

#include "app/exportdialog.h"
#include "common/textfile.h"
#include "sql/sqlscript.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace skyledger {

/// One read on the worker thread: what it reads, and what it found. The worker fills the store
/// and the report; the window takes them once the thread has ended.
struct Tskyledgerkonvert::Readjob {
    // Read means the pass ended and store and read hold its result. Unreadable means Filesource
    // threw Filefailure. Cancelled means the cancel flag stopped the pass. Failed covers any other
    // exception, which is kept in failure.
    enum class Outcome { Read, Unreadable, Cancelled, Failed };

    // The name as the window shows and remembers it; filename below is the same name in the local
    // file-name encoding, for Filesource.
    QString logfilename;
    std::string filename;
    // Whether the count message is shown after a successful read.
    bool report = true;
    bool download = false;  // the last step of Download File...
    // Set on the window thread and polled on the worker in Readingconsumer::Progress; it is atomic
    // because both threads touch it.
    std::atomic<bool> cancel{false};

    // Filled on the worker and moved into the window's store_ only for Outcome::Read, so a failed
    // or cancelled read leaves the loaded records as they were.
    Launchstore store;
    Readreport read;
    // Stays Failed unless the worker sets another outcome.
    Outcome outcome = Outcome::Failed;
    // Rethrown on the window thread by Finishread, so the error box appears there and not on the
    // worker.
    std::exception_ptr failure;
};

/// One script of "Export as SQL" written on the worker thread from the window's store.
struct Tskyledgerkonvert::Scriptjob {
    QString filename;
    // Copied from dialect_ when the write starts, so a change in the SQL menu during the write
    // does not reach this script, and the finished message names the dialect actually used.
    Sqldialect dialect = Sqldialect::MySQL;
    // Checked by Cancellablesink before each piece of the script is written.
    std::atomic<bool> cancel{false};
    // Set by the worker when Readcancelled ended the writing; Finishscript then shows no message
    // and sets no lastexport_.
    bool cancelled = false;
    std::exception_ptr failure;
};

namespace {

// The window as designed: client area and status panel at 120 pixels per inch.
constexpr double Designdpi = 120.0;
// Scaled in Sizeandcentre by the screen's logical DPI over Designdpi: at 96 dpi the factor is 0.8,
// so the width 421 becomes lround(336.8) = 337 pixels.
constexpr int Designwidth = 421;
constexpr int Designheight = 160;
constexpr int Designpanelheight = 28;

// The status panel's colour while a download runs.
const QColor Loadinggreen(0, 128, 0);

// The filter lists; entries are chosen by number, counted from 1.
const QStringList Openfilters{QStringLiteral("Text (*.txt)"), QStringLiteral("All (*)")};
const QStringList Savefilters{QStringLiteral("SQL Script (*.SQL)"), QStringLiteral("All Files (*)"),
                              QStringLiteral("Text Files (*.txt)")};
// These count from 1: Selectsavefilter(1) selects Savefilters[0], the SQL Script filter, and 3
// selects Savefilters[2], the Text Files filter.
constexpr int Sqlscriptfilter = 1;
constexpr int Textfilesfilter = 3;

// Goes through QFile::encodeName, the local file-name encoding, so the path has the bytes the file
// system uses for the name.
std::filesystem::path Localpath(const QString& name)
{
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

// The explicit size means text needs no terminating null.
QString Fromutf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `name` with its extension replaced: "/a/b.txt" and ".sql" give "/a/b.sql".
QString Withextension(const QString& name, const QString& extension)
{
    // A name without a suffix gets the extension appended: "/a/b" gives "/a/b.sql". The suffix is
    // only what follows the last dot, so "/a/b.tar.gz" gives "/a/b.tar.sql".
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // The extra 1 also drops the dot before the suffix.
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return base + extension;
}

/// Thrown through the reading pass or the script's writing when it was cancelled.
struct Readcancelled {};

/// Hands the script's bytes on, and ends the writing when it was cancelled.
class Cancellablesink final : public Bytesink {
public:
    // Holds references only, so sink and cancel must outlive it. In Startscript both live for the
    // whole worker body: the script on its stack, the flag in the job the lambda keeps.
    Cancellablesink(Bytesink& sink, const std::atomic<bool>& cancel) : sink_(sink), cancel_(cancel) {}
    void Write(std::string_view bytes) override
    {
        // Checked before every write, so a cancel takes effect at the next piece of the script and
        // nothing after it reaches the sink. The exception leaves Makesql and skips
        // script.Commit().
        if (cancel_) {
            throw Readcancelled{};
        }
        sink_.Write(bytes);
    }

private:
    Bytesink& sink_;
    const std::atomic<bool>& cancel_;
};


/// Fills the store of a read, tells the share read whenever it grows by a percent, and ends the
/// pass when the read is cancelled.
class Readingconsumer final : public Recordconsumer {
public:
    // Report is any callable that takes the percent; it is stored as a std::function.
    template <typename Report>
    Readingconsumer(Launchstore& store, const std::atomic<bool>& cancel, std::uint64_t size, Report report)
        : store_(store), cancel_(cancel), size_(size), report_(std::move(report))
    {
    }

    // Every record goes straight into the job's store, never into the window's.
    void Take(const Satz& record) override { store_.Take(record); }

    // Called by Readlaunchlog with the bytes read so far. This is also the point where a cancel is
    // noticed.
    void Progress(std::uint64_t bytesread) override
    {
        if (cancel_) {
            throw Readcancelled{};
        }
        if (size_ == 0) {
            return;  // a pipe: its length is not known beforehand
        }
        // min clamps a count beyond size to 100. For example, 2,500 of 10,000 bytes gives 25, and
        // that value is reported once, however many calls follow until the share reaches 26.
        const int percent = static_cast<int>(std::min(bytesread, size_) * 100 / size_);
        // Only changes are reported, which keeps the signals queued to the window thread few.
        if (percent != last_) {
            last_ = percent;
            report_(percent);
        }
    }

private:
    Launchstore& store_;
    const std::atomic<bool>& cancel_;
    std::uint64_t size_;
    std::function<void(int)> report_;
    // Starts at -1 so the first call reports, even at 0 percent.
    int last_ = -1;
};

} // namespace

// Adds a full stop unless one ends the message: "disk full" becomes "disk full.".
QString Errorreporttext(const QString& message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

// A modal box with the exception's text read as UTF-8. The parent may be null, as in main's catch,
// where the window is already gone.
void Showerrorreport(QWidget* parent, const std::exception& failure)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(Applicationtitle),
                    Errorreporttext(QString::fromUtf8(failure.what())), QMessageBox::Ok, parent);
    box.exec();
}

// The Error kind gets the Critical icon; every other kind gets Information.
void Tskyledgerkonvert::Showmessage(Messagekind kind, std::string_view text)
{
    const QMessageBox::Icon icon =
        kind == Messagekind::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox box(icon, QString::fromLatin1(Applicationtitle), Fromutf8(text), QMessageBox::Ok, this);
    box.exec();
}

// Every menu action runs through this, so a std::exception thrown by a command becomes an error
// box over this window instead of leaving through Qt's event loop. Exceptions of other types are
// not caught here.
template <typename Command>
void Tskyledgerkonvert::Runcommand(Command command)
{
    try {
        command();
    } catch (const std::exception& failure) {
        Showerrorreport(this, failure);
    }
}

Tskyledgerkonvert::Tskyledgerkonvert(Foldersettings folders, QWidget* parent)
    : QMainWindow(parent),
      folders_(std::move(folders)),
      places_(std::filesystem::path(folders_.Settingsfolder) / std::string(Windowplacesfilename)),
      downloadurl_(QStringLiteral(SKYLEDGER_DOWNLOAD_URL)),
      saveproposal_(QStringLiteral("skyledger")),
      opendialog_(this),
      savedialog_(this),
      load_(this)
{
    setObjectName(QStringLiteral("skyledgerkonvert"));
    // The order matters. Createmenu's Fillrecentmenu looks up Open2, which it has just added.
    // Createstatuspanel must run before the load_ connections and Sizeandcentre, which use
    // cancelbut_, readprogress_ and panel1_.
    Createdialogs();
    Createmenu();
    Createstatuspanel();
    connect(&load_, &Httpclient::Progress, this, &Tskyledgerkonvert::Loadwork);
    connect(&load_, &Httpclient::Runningchanged, this, &Tskyledgerkonvert::Showtransferrunning);
    FormCreate();
    Sizeandcentre();
    // Where it was left in the last run (restoreGeometry keeps it on a screen).
    if (const QByteArray geometry = places_.Geometry("Main"); !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
    // Fills the info lines for the state before any log is loaded.
    Showloginfo();
}

void Tskyledgerkonvert::closeEvent(QCloseEvent* event)
{
    // Saved first, so the geometry stored is that of the window as the user left it.
    places_.Remembergeometry("Main", saveGeometry());
    // A file still waiting to be opened is dropped.
    pendingfile_.clear();
    Stopreader();  // the program ends: what was read so far goes
    Stopwriter();  // and a script not yet written is not put in place
    QMainWindow::closeEvent(event);
}

Tskyledgerkonvert::~Tskyledgerkonvert()
{
    // Runs again here for a window destroyed without a close event; both stops do nothing when no
    // worker exists. They must run before store_ and the jobs go, because the workers use them.
    Stopreader();
    Stopwriter();
}

void Tskyledgerkonvert::FormCreate()
{
    // There is no help viewer for compiled help files: the help page ships inside the program.
    helpfile_ = QStringLiteral("qrc:/help/skyledger2sql.html");
    setWindowTitle(QString::fromLatin1(Applicationtitle));
    // MySQL matches the SQL menu entry that Createmenu checks.
    dialect_ = Sqldialect::MySQL;
}

void Tskyledgerkonvert::Createdialogs()
{
    opendialog_.setObjectName(QStringLiteral("Opendialog1"));
    opendialog_.setWindowTitle(QStringLiteral("Load Skyleger.txt"));
    opendialog_.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept only files that exist.
    opendialog_.setFileMode(QFileDialog::ExistingFile);
    opendialog_.setOption(QFileDialog::HideNameFilterDetails);
    opendialog_.setNameFilters(Openfilters);
    opendialog_.selectNameFilter(Openfilters.front());
    // The "txt" suffix is added to a typed name without an extension, unless the name as typed
    // already exists (see Topendialog::accept).
    opendialog_.setDefaultSuffix(QStringLiteral("txt"));
    opendialog_.selectFile(QStringLiteral("skyledger.txt"));
    opendialog_.setSizeGripEnabled(true);
    if (const QString folder = places_.Folder("Open"); !folder.isEmpty()) {
        opendialog_.setDirectory(folder);
    }

    savedialog_.setObjectName(QStringLiteral("SaveDialog"));
    savedialog_.setWindowTitle(QStringLiteral("Export Database"));
    savedialog_.setAcceptMode(QFileDialog::AcceptSave);
    savedialog_.setFileMode(QFileDialog::AnyFile);
    savedialog_.setOption(QFileDialog::HideNameFilterDetails);
    // The dialog itself asks nothing before an existing file is chosen.
    savedialog_.setOption(QFileDialog::DontConfirmOverwrite);
    savedialog_.setNameFilters(Savefilters);
    savedialog_.setDefaultSuffix(QStringLiteral("sql"));
    savedialog_.setSizeGripEnabled(true);
    if (const QString folder = places_.Folder("Save"); !folder.isEmpty()) {
        // Only the folder is remembered: the proposal becomes that folder plus "skyledger", and
        // the chosen filter then supplies the extension.
        saveproposal_ = QDir(folder).filePath(saveproposal_);
    }
}

void Tskyledgerkonvert::Createmenu()
{
    // Adds an action whose trigger calls the member handler through Runcommand, so each menu
    // command shows its std::exception as an error box. handler is a pointer to a member function
    // without arguments.
    const auto entry = [this](QMenu* menu, const char* name, const QString& caption,
                              const QKeySequence& shortcut, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        // WindowShortcut: the key works only while this window is active, not in other top-level
        // windows such as the help window.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this,
                [this, handler] { Runcommand([this, handler] { (this->*handler)(); }); });
        return action;
    };

    QMenu* filemenu = menuBar()->addMenu(QStringLiteral("&File"));
    filemenu->setObjectName(QStringLiteral("Filemenu"));
    entry(filemenu, "Open2", QStringLiteral("&Open File..."), QKeySequence(Qt::CTRL | Qt::Key_O),
          &Tskyledgerkonvert::Loaddatei);
    entry(filemenu, "Download2", QStringLiteral("&Download File..."),
          QKeySequence(Qt::CTRL | Qt::Key_L), &Tskyledgerkonvert::Downloadclick);
    recent_ = filemenu->addMenu(QStringLiteral("Recent &Files"));
    recent_->setObjectName(QStringLiteral("Recentfilesmenu"));
    recent_->menuAction()->setObjectName(QStringLiteral("Recentfiles"));
    Fillrecentmenu();
    QAction* exportsql = entry(filemenu, "ExportasSQL1", QStringLiteral("Export as SQL"), QKeySequence(),
                               &Tskyledgerkonvert::ExportasSQL1Click);
    // Both exports start disabled; Takeread enables Export as SQL after a successful read.
    exportsql->setEnabled(false);
    QAction* exportdatabase = entry(filemenu, "ExporttoDatabase1", QStringLiteral("Export to Database\u2026"),
                                    QKeySequence(), &Tskyledgerkonvert::ExporttoDatabase1Click);
    exportdatabase->setEnabled(false);
    // The database export follows Export as SQL's enabled state, so the rest of the code switches
    // only the SQL entry (Showreadrunning, Takeread).
    connect(exportsql, &QAction::enabledChanged, exportdatabase, &QAction::setEnabled);
    filemenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    entry(filemenu, "Close1", QStringLiteral("C&lose"), QKeySequence(Qt::ALT | Qt::Key_F4),
          &Tskyledgerkonvert::Close1Click);

    sql1_ = menuBar()->addMenu(QStringLiteral("SQL"));
    sql1_->setObjectName(QStringLiteral("SQL1"));
    // One checkable entry for each dialect in Dialects. Choosedialect unchecks them all and checks
    // the chosen one, so one entry stays checked, starting with MySQL.
    for (const Dialecttraits& traits : Dialects) {
        QAction* action = sql1_->addAction(QString::fromLatin1(traits.caption.data(), traits.caption.size()));
        action->setObjectName(QString::fromLatin1(traits.menuentry.data(), traits.menuentry.size()));
        action->setCheckable(true);
        action->setChecked(traits.dialect == Sqldialect::MySQL);
        // Copied so that the lambda captures the value.
        const Sqldialect dialect = traits.dialect;
        connect(action, &QAction::triggered, this,
                [this, action, dialect] { Runcommand([&] { Choosedialect(action, dialect); }); });
    }

    QMenu* view1 = menuBar()->addMenu(QStringLiteral("&View"));
    view1->setObjectName(QStringLiteral("View1"));
    entry(view1, "Launchdata1", QStringLiteral("&Launch Data"), QKeySequence(Qt::CTRL | Qt::Key_D),
          &Tskyledgerkonvert::Launchdataclick);

    QMenu* help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    help1->setObjectName(QStringLiteral("Help1"));
    entry(help1, "Helpmnu", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1),
          &Tskyledgerkonvert::Helpbutclick);
    entry(help1, "Infomnu", QStringLiteral("&Info"), QKeySequence(Qt::CTRL | Qt::Key_I),
          &Tskyledgerkonvert::Infomnuclick);
    entry(help1, "Getnewversion", QStringLiteral("Get new &Version"), QKeySequence(),
          &Tskyledgerkonvert::Getnewversionclick);
}

void Tskyledgerkonvert::Createstatuspanel()
{
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The body: what is loaded, how it will be written, what was written last.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 6, 8, 6);
    body->setSpacing(2);
    // The info lines by index: 0 is the file, 1 the counts, 2 the dialect and 3 the last export;
    // Showloginfo writes them by these indexes.
    const char* names[] = {"Fileinfo", "Countinfo", "Dialectinfo", "Exportinfo"};
    for (std::size_t line = 0; line < info_.size(); ++line) {
        info_[line] = new Tstatuspanel(client);
        info_[line]->setObjectName(QString::fromLatin1(names[line]));
        info_[line]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        body->addWidget(info_[line]);
    }
    layout->addLayout(body);
    // The stretch keeps the info lines at the top and the status row at the bottom when the window
    // grows.
    layout->addStretch(1);

    auto* statusrow = new QHBoxLayout;
    statusrow->setContentsMargins(0, 0, 0, 0);
    statusrow->setSpacing(0);
    panel1_ = new Tstatuspanel(client);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel1_->setAlignment(Qt::AlignCenter);
    panel1_->setAutoFillBackground(true);
    // The panel takes the spare width (stretch 1); the progress bar and Cancel take only their
    // own.
    statusrow->addWidget(panel1_, 1);

    // Shown only while a log is read.
    readprogress_ = new QProgressBar(client);
    readprogress_->setObjectName(QStringLiteral("Readprogress"));
    readprogress_->setRange(0, 100);
    readprogress_->setFormat(QStringLiteral("Reading %p%"));
    readprogress_->hide();
    // Readprogress is emitted on the reader thread. The bar lives on the window thread, so the
    // connection is queued and setValue runs on the window thread.
    connect(this, &Tskyledgerkonvert::Readprogress, readprogress_, &QProgressBar::setValue);
    statusrow->addWidget(readprogress_);

    // Shown only while a transfer or a read runs.
    cancelbut_ = new QPushButton(QStringLiteral("Cancel"), client);
    cancelbut_->setObjectName(QStringLiteral("Cancelbut"));
    // Escape cancels while the button is shown; a hidden button's shortcut does not fire.
    cancelbut_->setShortcut(QKeySequence(Qt::Key_Escape));
    // Not auto-default, so Enter never presses Cancel.
    cancelbut_->setAutoDefault(false);
    cancelbut_->hide();
    connect(cancelbut_, &QPushButton::clicked, this, &Tskyledgerkonvert::Cancelclick);
    statusrow->addWidget(cancelbut_);

    layout->addLayout(statusrow);
    setCentralWidget(client);
    // Starts with an empty status on the palette's button colour.
    Setstatus(QString(), Buttonface());
}

void Tskyledgerkonvert::Sizeandcentre()
{
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // The scale comes from the screen's logical DPI. At 96 dpi it is 0.8, so Designheight 160
    // becomes 128 plus the menu bar's height; at 240 dpi every size doubles.
    const double scale = screen != nullptr ? screen->logicalDotsPerInchY() / Designdpi : 1.0;
    const auto scaled = [scale](int size) { return static_cast<int>(std::lround(size * scale)); };

    panel1_->setFixedHeight(scaled(Designpanelheight));
    cancelbut_->setFixedHeight(scaled(Designpanelheight));
    readprogress_->setFixedHeight(scaled(Designpanelheight));
    QSize size(scaled(Designwidth), scaled(Designheight) + menuBar()->sizeHint().height());
    if (screen != nullptr) {
        // Never wider or higher than the screen, frame included (as far as the window system
        // tells it before the first showing), however large its resolution makes the design.
        winId();
        // winId() above creates the native window so that windowHandle() exists. Before the first
        // showing the frame margins may still be zero, and the size is then bounded by the
        // available area alone.
        const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        const QSize framesize(frame.left() + frame.right(), frame.top() + frame.bottom());
        // For example, a design of 842×320 on a screen offering 800×600 with 16×38 of frame
        // becomes 784×320.
        size = size.boundedTo(screen->availableGeometry().size() - framesize);
    }
    resize(size);
    if (screen != nullptr) {
        QRect frame = geometry();
        // Centred on the screen's available area. A geometry stored from an earlier run, restored
        // in the constructor, replaces this.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QAction* Tskyledgerkonvert::Menuentry(const QString& name) const
{
    // Looks the name up among all child objects and returns null for a name that no action
    // carries. The callers pass names set in Createmenu and dereference the result.
    return findChild<QAction*>(name);
}

QString Tskyledgerkonvert::Statustext() const
{
    return panel1_->Fulltext();
}

QStringList Tskyledgerkonvert::Loginfo() const
{
    QStringList lines;
    // The full texts of the info lines, in the order of info_.
    for (const Tstatuspanel* line : info_) {
        lines << line->Fulltext();
    }
    return lines;
}

void Tskyledgerkonvert::Showloginfo()
{
    const QString title = QString::fromLatin1(Applicationtitle);
    // A count with its noun: 1 gives "1 launch", and 1234 gives "1,234 launches" in an English
    // locale.
    const auto counted = [](std::size_t count, const char* one, const char* many) {
        return QLocale().toString(static_cast<qulonglong>(count)) + QLatin1Char(' ') +
               QString::fromLatin1(count == 1 ? one : many);
    };
    const Dialecttraits& traits = Traits(dialect_);
    info_[2]->Settext(QStringLiteral("SQL dialect: ") + QString::fromLatin1(traits.caption.data(), traits.caption.size()));
    // With nothing loaded, only the dialect line has content and the title is the bare application
    // title.
    if (loadedfile_.isEmpty()) {
        setWindowTitle(title);
        info_[0]->Settext(QStringLiteral("No launch log loaded: File > Open File... or Download File..., or drop one here."));
        info_[1]->Settext(QString());
        info_[3]->Settext(QString());
        return;
    }
    // The title shows only the file's name before the application title.
    setWindowTitle(QFileInfo(loadedfile_).fileName() + QStringLiteral(" - ") + title);
    info_[0]->Settext(QStringLiteral("File: ") + QDir::toNativeSeparators(loadedfile_));
    // Launches counts the records that start a launch (see Takeread); payloads counts every record
    // in the store.
    QString counts = counted(launchcount_, "launch", "launches") + QStringLiteral(", ") +
                     counted(store_.size(), "payload", "payloads") + QStringLiteral(", ") +
                     counted(lastreport_.Baddatecount, "line with a bad date", "lines with a bad date");
    // A read that stopped partway still shows what it took, plus the line where it stopped.
    if (lastreport_.Failure) {
        counts += QStringLiteral("; the load stopped at line ") + QLocale().toString(static_cast<qulonglong>(lastreport_.Failure->line()));
    }
    info_[1]->Settext(counts);
    info_[3]->Settext(QStringLiteral("Last export: ") + (lastexport_.isEmpty() ? QStringLiteral("none since the load") : lastexport_));
}

void Tskyledgerkonvert::Fillrecentmenu()
{
    recent_->clear();
    const QStringList files = places_.Recentfiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // The first entry gets "&1 ", so the key 1 chooses it, for example "&1 /data/log.txt".
        QAction* action = recent_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(file)));
        action->setObjectName(QStringLiteral("Recentfile%1").arg(i + 1));
        // The file is captured by value, because the list can change before the action fires.
        connect(action, &QAction::triggered, this, [this, file] { Openrecent(file); });
    }
    // Disabled when the list is empty or Open File is disabled, which is the case while a read,
    // write or transfer runs.
    recent_->menuAction()->setEnabled(!files.isEmpty() && Menuentry(QStringLiteral("Open2"))->isEnabled());
}

void Tskyledgerkonvert::Openrecent(const QString& filename)
{
    if (!QFileInfo::exists(filename)) {
        // Openlogfile still runs on the missing name, so its Filesource fails and the error box
        // says why.
        places_.Removerecentfile(filename);  // gone: said below, and offered no more
        Fillrecentmenu();
    }
    Openlogfile(filename);
}

QColor Tskyledgerkonvert::Statuscolour() const
{
    // The panel's current background. The export messages pass it back to Setstatus, so they keep
    // whatever colour the status had.
    return panel1_->palette().color(QPalette::Window);
}

QColor Tskyledgerkonvert::Buttonface() const
{
    // The application's button colour, the panel's neutral background.
    return QApplication::palette().color(QPalette::Button);
}

void Tskyledgerkonvert::Setstatus(const QString& text, const QColor& colour)
{
    // Every status set here counts as not an export's message. Callers that show an export set
    // statusisexport_ after this call, and Takeread clears such a message when a new log is taken.
    statusisexport_ = false;
    QPalette palette = panel1_->palette();
    palette.setColor(QPalette::Window, colour);
    panel1_->setPalette(palette);
    panel1_->Settext(text);
}

void Tskyledgerkonvert::Showtransferrunning(bool running)
{
    // Called for load_'s Runningchanged and around the update check. It joins the transfer state
    // with a running read or write: Open and Download stay disabled while either runs, Get new
    // Version only during a transfer.
    const bool working = Reading() || Writing();
    cancelbut_->setVisible(running || working);
    for (const char* name : {"Open2", "Download2"}) {
        Menuentry(QString::fromLatin1(name))->setEnabled(!running && !working);
    }
    Menuentry(QStringLiteral("Getnewversion"))->setEnabled(!running);
    // recent_->isEmpty() looks at the menu's own entries, which Fillrecentmenu keeps equal to the
    // remembered files.
    recent_->menuAction()->setEnabled(!running && !working && !recent_->isEmpty());
}

void Tskyledgerkonvert::Showreadrunning(bool running)
{
    // The counterpart for reads and script writes, which takes load_'s state into account the same
    // way. At the end it restores Export as SQL to exportwasenabled_, saved when the work began;
    // through enabledChanged this also switches Export to Database.
    readprogress_->setValue(0);
    readprogress_->setVisible(running);
    cancelbut_->setVisible(running || load_.Running());
    for (const char* name : {"Open2", "Download2"}) {
        Menuentry(QString::fromLatin1(name))->setEnabled(!running && !load_.Running());
    }
    recent_->menuAction()->setEnabled(!running && !load_.Running() && !recent_->isEmpty());
    // The exports read the store; they wait for the new one.
    Menuentry(QStringLiteral("ExportasSQL1"))->setEnabled(!running && exportwasenabled_);
}

void Tskyledgerkonvert::Cancelclick()
{
    // One button serves three kinds of work, checked in order: a worker (read or script), then the
    // download, else the update check's transfer.
    if (Reading() || Writing()) {
        Cancelread();
    } else if (load_.Running()) {
        load_.Cancel();
    } else {
        emit Canceltransferrequested();
    }
}

void Tskyledgerkonvert::Loadlogfile(bool report)
{
    // downloading_ is true only during Downloadclick's call to Fetchsaveandload, so only that read
    // is marked as a download's last step.
    Startread(logfilename_, report, downloading_);
}

void Tskyledgerkonvert::Startread(const QString& logfilename, bool report, bool download)
{
    // Stopreader waits for the old worker and drops its job, so only one reader exists at a time.
    if (Reading()) {
        Stopreader();  // the newer request wins
    }
    auto job = std::make_shared<Readjob>();
    job->logfilename = logfilename;
    // encodeName gives the local file-name bytes that Filesource opens.
    job->filename = QFile::encodeName(logfilename).toStdString();
    job->report = report;
    job->download = download;
    // A script being written means a log was loaded: the export comes back after the read.
    exportwasenabled_ = Writing() || Menuentry(QStringLiteral("ExportasSQL1"))->isEnabled();
    // job_ is the window's reference and the lambda holds its own, so the job lives until both are
    // done with it.
    job_ = job;
    // The worker touches only the job; the window waits for it before it goes.
    reader_ = QThread::create([job, this] {
        // Each kind of exception becomes an outcome, so nothing escapes the thread function.
        try {
            Filesource source(job->filename);
            // source.Size() is 0 for a source of unknown length, and Progress then reports no
            // percentages.
            Readingconsumer consumer(job->store, job->cancel, source.Size(),
                                     [this](int percent) { emit Readprogress(percent); });
            job->read = Readlaunchlog(source, consumer);
            job->outcome = Readjob::Outcome::Read;
        } catch (const Readcancelled&) {
            job->outcome = Readjob::Outcome::Cancelled;
        } catch (const Filefailure&) {
            job->outcome = Readjob::Outcome::Unreadable;
        } catch (...) {
            job->outcome = Readjob::Outcome::Failed;
            job->failure = std::current_exception();
        }
    });
    reader_->setObjectName(QStringLiteral("Logreader"));
    // Each read gets a number. Stopreader raises it, so the finished signal of a thread stopped
    // and deleted there is ignored when it arrives later.
    const unsigned generation = ++readgeneration_;
    connect(reader_, &QThread::finished, this, [this, generation] {
        // The null check covers a reader already taken down by another path.
        if (generation == readgeneration_ && reader_ != nullptr) {
            // While an export or script write uses store_, the finished read is parked in
            // readdone_; Finishscript or ExporttoDatabase1Click takes it afterwards.
            if (exporting_ || Writing()) {
                readdone_ = true;  // an export reads the store: the new one comes after it
                return;
            }
            Finishread();
        }
    });
    // A script write may have left the bar busy with "Writing"; this resets it for percentages.
    readprogress_->setRange(0, 100);
    readprogress_->setFormat(QStringLiteral("Reading %p%"));
    Showreadrunning(true);
    reader_->start();
}

void Tskyledgerkonvert::Cancelread()
{
    // Sets the flags only. The workers stop at their next check and end through their finished
    // signals as usual, so a cancelled read still passes through Finishread.
    if (job_ != nullptr) {
        job_->cancel = true;
    }
    if (scriptjob_ != nullptr) {
        scriptjob_->cancel = true;
    }
}

void Tskyledgerkonvert::Stopreader()
{
    // Stops at once, for closing and for a newer read: it sets cancel, blocks until the worker
    // returns, then drops the job without taking its records.
    if (reader_ == nullptr) {
        return;
    }
    job_->cancel = true;
    // Blocks the window thread until the worker's next Progress or write call throws
    // Readcancelled.
    reader_->wait();
    delete reader_;
    reader_ = nullptr;
    job_.reset();
    readdone_ = false;
    // A stopped read ends here, so Finishread does not run for it.
    ++readgeneration_;  // its end, already on its way, is not taken
    Showreadrunning(false);
}

void Tskyledgerkonvert::Finishread()
{
    readdone_ = false;
    // The thread has finished, so wait returns at once and the job can be read without locking.
    reader_->wait();
    delete reader_;
    reader_ = nullptr;
    // Moved out so that job_ is null before any message box opens; a read started from that box's
    // event loop gets its own job.
    const std::shared_ptr<Readjob> job = std::move(job_);
    Showreadrunning(false);

    std::exception_ptr failure = job->failure;
    if (job->outcome == Readjob::Outcome::Cancelled) {
        // On a cancel, logfilename_ goes back to the log that stays loaded, so later commands
        // using it refer to that log.
        logfilename_ = loadedfile_;  // the log that stays loaded
    }
    if (job->outcome == Readjob::Outcome::Read) {
        try {
            Takeread(*job);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Set before the error report, which then appears over "loading finished !".
    if (job->download) {
        // The error report comes up over this text.
        Setstatus(QStringLiteral("loading finished !"), Buttonface());
    }
    if (failure) {
        // Rethrown inside Runcommand, so it shows in the same error box as any menu command's
        // failure.
        Runcommand([&failure] { std::rethrow_exception(failure); });
    }
    // Loadended follows every outcome, after any message.
    emit Loadended();
    // A file asked for while this read ran is opened now.
    Openpending();
}

void Tskyledgerkonvert::Takeread(Readjob& job)
{
    // A file that cannot be read and a cancelled read never come here: the records stay.
    store_ = std::move(job.store);
    lastreport_ = std::move(job.read);
    launchcount_ = 0;
    // Counts the records that start a launch: four records of which the first and last start one
    // give launchcount_ 2 and 4 payloads.
    for (std::size_t record = 0; record < store_.size(); ++record) {
        launchcount_ += store_.Startslaunch(record) ? 1 : 0;
    }
    // An export's message was about the log before.
    loadedfile_ = job.logfilename;
    // The new store has not been exported yet.
    lastexport_.clear();
    if (statusisexport_) {
        Setstatus(QString(), Buttonface());
    }
    // Remembered and listed before the messages and the throw below, so a read that stopped
    // partway still appears in Recent Files.
    places_.Addrecentfile(job.logfilename);
    Fillrecentmenu();
    Showloginfo();
    // Emitted before the messages, so whatever listens sees the new store first.
    emit Loaded();
    const Readreport& result = lastreport_;
    // The load stops before any line when the layout cannot be settled: then nothing is shown or
    // written but the failure.
    if (result.Layoutsettled) {
        // A header that is not recognised is reported, but the records read stay.
        if (!result.Headerrecognised) {
            Showmessage(Messagekind::Error, Wrongformatmessage);
        }
        if (!result.Baddates.empty()) {
            // The settings folder is used as the bytes it was settled as: a trip through QString
            // would replace bytes that are not UTF-8.
            std::string list;
            // Each bad line is written followed by CR LF.
            for (const Baddateline& line : result.Baddates) {
                list.append(line.Text).append("\r\n");
            }
            // The errors file in the settings folder is replaced as a whole whenever a read finds
            // bad dates; a read without any leaves the earlier file as it was.
            Writefileatomically(std::filesystem::path(folders_.Settingsfolder) / std::string(Errorsfilename), list);
        }
        if (job.report) {
            Showmessage(Messagekind::Information, Countmessage(result.Payloadcount));
        }
    }
    // Thrown after the store is taken, so a partial read is kept and shown. The throw skips the
    // enabling below, so the export stays enabled only if it was before the read.
    if (result.Failure) {
        // The report names the file as well as the line.
        throw std::runtime_error(job.filename + ": " + result.Failure->what());
    }
    // Through enabledChanged, this also enables Export to Database.
    Menuentry(QStringLiteral("ExportasSQL1"))->setEnabled(true);
}

void Tskyledgerkonvert::Openpending()
{
    // Nothing to open, or work still uses store_: the pending name keeps waiting.
    if (pendingfile_.isEmpty() || Reading() || Writing() || exporting_) {
        return;
    }
    // Deferred by a zero timer, so the open runs from the event loop after the current finish path
    // returns; std::exchange clears pendingfile_ first.
    QTimer::singleShot(0, this, [this, name = std::exchange(pendingfile_, QString())] { Openlogfile(name); });
}

void Tskyledgerkonvert::Loaddatei()
{
    // Chosenfile comes from filesSelected; empty means nothing was confirmed.
    if (opendialog_.exec() != QDialog::Accepted || opendialog_.Chosenfile().isEmpty()) {
        return;
    }
    logfilename_ = opendialog_.Chosenfile();
    places_.Rememberfolder("Open", logfilename_);
    // true: the count message is shown at the end of the read.
    Loadlogfile(true);
}

void Tskyledgerkonvert::Openlogfile(const QString& name)
{
    // Used for recent files, the command line and dropped files. Only the newest name asked for
    // during work is kept: an earlier one is overwritten.
    if (Reading() || Writing() || exporting_) {
        pendingfile_ = name;  // the store stays as it is until then
        return;
    }
    Runcommand([this, &name] {
        const QString filename = QFileInfo(name).absoluteFilePath();
        // The open dialog lets only an existing file through; a name given any other way that
        // cannot be opened is said, where the load step would pass it over in silence.
        const Filesource readable(QFile::encodeName(filename).toStdString());  // throws Filefailure
        logfilename_ = filename;
        Loadlogfile(true);
    });
    // No read began, because the file could not be opened and the error was shown. Loadended still
    // fires, so callers waiting for the end are told.
    if (!Reading()) {
        emit Loadended();
    }
}

void Tskyledgerkonvert::ExportasSQL1Click()
{
    // Selects the SQL filter and proposes the last name; the default suffix "sql" goes on a name
    // typed without one.
    Selectsavefilter(Sqlscriptfilter, saveproposal_);
    if (savedialog_.exec() != QDialog::Accepted || savedialog_.selectedFiles().isEmpty()) {
        return;
    }
    const QString filename = savedialog_.selectedFiles().constFirst();
    // The chosen name becomes the next proposal.
    saveproposal_ = filename;
    places_.Rememberfolder("Save", filename);
    Startscript(filename);
}

void Tskyledgerkonvert::Startscript(const QString& filename)
{
    auto job = std::make_shared<Scriptjob>();
    job->filename = filename;
    job->dialect = dialect_;
    scriptjob_ = job;
    // The worker reads the store: loads wait, as they do for a read.
    exportwasenabled_ = true;
    // The worker reads store_ through this while the window thread goes on. Reads and opens wait
    // for it (readdone_, pendingfile_), so store_ is not replaced during the write.
    writer_ = QThread::create([job, this] {
        try {
            // Commit is reached only after Makesql has written everything; a cancel or failure
            // leaves the script uncommitted.
            Scriptfile script(Localpath(job->filename).string());
            Cancellablesink sink(script, job->cancel);
            Makesql(store_, job->dialect, sink);
            script.Commit();
        } catch (const Readcancelled&) {
            job->cancelled = true;
        } catch (...) {
            job->failure = std::current_exception();
        }
    });
    writer_->setObjectName(QStringLiteral("Scriptwriter"));
    // The captured pointer identifies this thread: once Stopwriter has cleared writer_, or another
    // write has started, the late signal is ignored.
    connect(writer_, &QThread::finished, this, [this, writer = writer_] {
        if (writer == writer_) {
            Finishscript();
        }
    });
    // Shows the bar and Cancel and disables Open, Download and both exports, as for a read.
    Showreadrunning(true);
    readprogress_->setRange(0, 0);  // busy: the script's length is not known beforehand
    readprogress_->setFormat(QStringLiteral("Writing"));
    writer_->start();
}

void Tskyledgerkonvert::Stopwriter()
{
    if (writer_ == nullptr) {
        return;
    }
    // Blocks until the worker stops at its next write; Finishscript does not run for this write,
    // so no message is shown.
    scriptjob_->cancel = true;
    writer_->wait();
    delete writer_;
    writer_ = nullptr;
    scriptjob_.reset();
}

void Tskyledgerkonvert::Finishscript()
{
    writer_->wait();
    delete writer_;
    writer_ = nullptr;
    // Moved out so that scriptjob_ is null before any message box opens.
    const std::shared_ptr<Scriptjob> job = std::move(scriptjob_);
    readprogress_->setRange(0, 100);
    readprogress_->setFormat(QStringLiteral("Reading %p%"));
    Showreadrunning(Reading());  // a read may have begun meanwhile (the end of a download)
    if (job->failure) {
        Runcommand([&job] { std::rethrow_exception(job->failure); });
    } else if (!job->cancelled) {
        Setstatus(QStringLiteral("SQL Script ") + job->filename + QStringLiteral(" saved."), Statuscolour());
        // Marks the status as an export's message, which the next taken read clears.
        statusisexport_ = true;
        const Dialecttraits& traits = Traits(job->dialect);
        lastexport_ = QString::fromLatin1(traits.caption.data(), traits.caption.size()) + QStringLiteral(" script ") +
                      QDir::toNativeSeparators(job->filename);
        Showloginfo();
    }
    // A read that ended during the write is taken now, after the script has used the old store.
    if (readdone_) {
        Finishread();
    }
    Openpending();
}

void Tskyledgerkonvert::ExporttoDatabase1Click()
{
    // The dialog reads store_ by reference on its worker; exporting_ below keeps finished reads
    // from replacing it meanwhile.
    Exportdialog dialog(store_, folders_.Settingsfolder, this);
    dialog.Setplaces(&places_);
    // A file name without a folder goes where downloads go: the documents folder, else home.
    const QString documents = QFile::decodeName(QByteArray::fromStdString(folders_.Documentsfolder));
    dialog.Setrelativefolder(!documents.isEmpty() && QFileInfo(documents).isDir() ? QFileInfo(documents).absoluteFilePath()
                                                                                 : QDir::homePath());
    // Over the main window only: the data window stays usable while the export runs. A log
    // opened meanwhile is read once the dialog is closed, as the export reads the store.
    dialog.setWindowModality(Qt::WindowModal);
    // exec runs a nested event loop. While exporting_ is set, finished reads are parked and files
    // to open wait in pendingfile_.
    exporting_ = true;
    const int answer = dialog.exec();
    exporting_ = false;
    if (answer == QDialog::Accepted) {
        // Accepted only when the load succeeded; the dialog's result text becomes both the status
        // and the last export.
        Setstatus(dialog.Resulttext(), Statuscolour());
        statusisexport_ = true;
        lastexport_ = dialog.Resulttext();
        Showloginfo();
    }
    // The export was of the log before.
    if (readdone_) {
        Finishread();
    }
    Openpending();
}

void Tskyledgerkonvert::Selectsavefilter(int entry, const QString& proposal)
{
    // Choosing a filter gives the proposed name the filter's extension; the name stays as given.
    savedialog_.selectNameFilter(Savefilters.at(entry - 1));
    savedialog_.selectFile(proposal);
}

void Tskyledgerkonvert::Close1Click()
{
    close();
}

void Tskyledgerkonvert::Uncheckdialects()
{
    // Every action of the SQL menu, which holds only the dialect entries.
    for (QAction* action : sql1_->actions()) {
        action->setChecked(false);
    }
}

void Tskyledgerkonvert::Choosedialect(QAction* entry, Sqldialect dialect)
{
    Uncheckdialects();
    entry->setChecked(true);
    // Affects scripts started from now on; a running one keeps its own copy.
    dialect_ = dialect;
    Showloginfo();
}

void Tskyledgerkonvert::Helpbutclick()
{
    // Created once and kept as a child of the window; later presses show it again at the first
    // topic.
    if (helpwindow_ == nullptr) {
        helpwindow_ = new Thelpwindow(QUrl(helpfile_), this);
    }
    helpwindow_->Showcontext(Thelpwindow::Firsttopic);
}

void Tskyledgerkonvert::Launchdataclick()
{
    emit Launchdatarequested();
}

void Tskyledgerkonvert::Infomnuclick()
{
    emit Inforequested();
}

void Tskyledgerkonvert::Getnewversionclick()
{
    // The check's transfers keep this window usable, as a download does.
    struct Transferscope {
        Tskyledgerkonvert& window;
        // Disables Open and Download and shows Cancel for as long as the handlers of the signal
        // below run, and restores the menus even when one of them throws.
        explicit Transferscope(Tskyledgerkonvert& w) : window(w) { window.Showtransferrunning(true); }
        Transferscope(const Transferscope&) = delete;
        Transferscope& operator=(const Transferscope&) = delete;
        ~Transferscope() { window.Showtransferrunning(false); }
    } const running(*this);
    emit Getnewversionrequested();
}

bool Tskyledgerkonvert::Askforurl()
{
    QInputDialog prompt(this);
    prompt.setObjectName(QStringLiteral("Downloadprompt"));
    prompt.setWindowTitle(QStringLiteral("Download"));
    prompt.setLabelText(QStringLiteral("URL:"));
    prompt.setInputMode(QInputDialog::TextInput);
    // The URL is limited to 255 characters, both in the proposal and in the field below.
    prompt.setTextValue(downloadurl_.left(255));
    prompt.setOkButtonText(QStringLiteral("OK"));
    prompt.setCancelButtonText(QStringLiteral("Abbrechen"));
    // When the prompt has no line edit, it is shown without these settings.
    if (auto* edit = prompt.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        edit->selectAll();
        // Wide enough for a usual URL whole; the prompt can be made wider still.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);
    }
    prompt.setSizeGripEnabled(true);
    if (prompt.exec() != QDialog::Accepted) {
        return false;
    }
    // The accepted text is remembered as the next proposal, even if the download then fails.
    downloadurl_ = prompt.textValue();
    return true;
}

void Tskyledgerkonvert::Downloadclick()
{
    if (!Askforurl()) {
        return;
    }
    Setstatus(QStringLiteral("loading.... Please wait !"), Loadinggreen);
    // Lets the green status paint before the transfer begins.
    QCoreApplication::processEvents();

    std::exception_ptr failure;
    // Marks the read started inside Fetchsaveandload as the last step of the download
    // (job->download).
    downloading_ = true;
    try {
        Fetchsaveandload();
    } catch (...) {
        failure = std::current_exception();
    }
    downloading_ = false;
    // The read of the saved file is running: its Finishread sets the final status instead.
    if (!failure && Reading() && job_->download) {
        return;  // the read of the saved file ends the step
    }
    // The error report comes up over this text.
    Setstatus(QStringLiteral("loading finished !"), Buttonface());
    if (failure) {
        // Rethrown to Runcommand, which shows it after the status text.
        std::rethrow_exception(failure);
    }
}

void Tskyledgerkonvert::Fetchsaveandload()
{
    QByteArray body;
    try {
        // TolerantMode accepts a URL typed with common mistakes, such as spaces.
        body = load_.Get(QUrl(downloadurl_, QUrl::TolerantMode));
    } catch (const Httpfailure& failure) {
        if (failure.Kind() == Httpfailurekind::Cancelled) {
            // A cancelled transfer shows nothing, and Downloadclick only sets the final status.
            return;  // the user's choice, like a cancelled save dialog: nothing to report
        }
        throw;
    }
    const std::string_view text =
        Downloadedtext(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    const std::vector<std::string_view> lines = Splitlines(text);

    const QString documents = QFile::decodeName(QByteArray::fromStdString(folders_.Documentsfolder));
    const bool documentsexist = !documents.isEmpty() && QFileInfo(documents).isDir();
    saveproposal_ = documentsexist ? documents + QStringLiteral("skyledger.txt")
                                   : QStringLiteral("skyledger.txt");
    Selectsavefilter(Textfilesfilter, saveproposal_);
    if (savedialog_.exec() != QDialog::Accepted || savedialog_.selectedFiles().isEmpty()) {
        // A cancelled save dialog saves nothing and starts no read.
        return;
    }
    const QString filename = savedialog_.selectedFiles().constFirst();
    saveproposal_ = filename;
    places_.Rememberfolder("Save", filename);
    // The text is written again from its split lines; the write happens before any read, so the
    // saved file is complete when Loadlogfile opens it.
    Writefileatomically(Localpath(filename), Joinlines(lines));
    // Set so that Loadlogfile reads the file just saved.
    logfilename_ = filename;

    opendialog_.setDirectory(QFileInfo(filename).absolutePath());
    opendialog_.selectFile(filename);
    // The open dialog now points at the saved file, and the SQL proposal is the same name with
    // .sql: "/d/skyledger.txt" gives "/d/skyledger.sql".
    saveproposal_ = Withextension(filename, QStringLiteral(".sql"));
    Loadlogfile(true);
}

void Tskyledgerkonvert::Loadwork(qint64 count)
{
    // Called for each Progress of load_. The repaint and processEvents below show the count at
    // once and keep Cancel usable while Get runs.
    panel1_->Settext(QString::number(count) + QStringLiteral(" Bytes read"));
    repaint();
    QCoreApplication::processEvents();
}

} // namespace skyledger
