/*
 * Provides the data window for a loaded launch log, with a filterable, sortable launch table, the
 * payloads of the current launch, a per-year chart, a status line and a list of lines with bad
 * dates. Launchdatacommands creates that window on the main window's request, reloads it after
 * each Loaded signal and opens dropped log files. Filter edits restart a single-shot timer whose
 * timeout calls Applyfilter; the model's Rowschanged then drives Showrows, which refreshes the
 * chart, the counts and the payload table. Drops on either window are accepted through
 * Takelogdrop, and the open itself is deferred by a zero timer.
 */
#include "dataview.h"

#include "app/skyledgerkonvert.h"
#include "app/windowplaces.h"
#include "common/textfile.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <functional>
#include <exception>

namespace skyledger {

namespace {

// Each edit restarts the timer, so filtering waits until 250 ms pass without another change;
// Return applies the filter at once.
constexpr int Filterdelayms = 250;

// Column widths in characters: the field widths of the store, a little more for the headers.
constexpr std::array<int, Launchtablemodel::Columncount> Launchcolumnwidths{12, 10, 6, 20, 16, 22, 8, 9};
constexpr std::array<int, Payloadtablemodel::Columncount> Payloadcolumnwidths{15, 30, 25, 28, 40};

// Uses the singular only for exactly one, with locale digit grouping: 0 gives "0 launches", 1
// gives "1 launch", 1234 gives "1,234 launches" in an English locale.
QString Counted(std::size_t count, const QString& one, const QString& many)
{
    return QLocale().toString(static_cast<qulonglong>(count)) + QLatin1Char(' ') + (count == 1 ? one : many);
}

// Keeps the columns of a table as wide as the table: each at least its own width (its field's, or
// its header's with the sort indicator), the room beyond shared among them in proportion.
class Columnfill final : public QObject {
public:
    // Parented to the table, so it is destroyed with it. Viewport resizes and sort indicator
    // changes both refit, because the indicator changes the header's size hints.
    Columnfill(QTableView& table, std::vector<int> widths) : QObject(&table), table_(table), widths_(std::move(widths))
    {
        table.viewport()->installEventFilter(this);
        connect(table.horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] { Fit(); });
        Fit();
    }

    // Example: minimum widths 100 and 200 with a 600 px viewport give 100 * 600 / 300 = 200 for
    // the first column, and the last column takes the rest, 400, so rounding never leaves a gap.
    // When the viewport is no wider than the total, every column keeps its minimum and the table
    // scrolls sideways.
    void Fit()
    {
        QHeaderView& header = *table_.horizontalHeader();
        std::vector<int> widths = widths_;
        long long total = 0;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            widths[column] = std::max(widths[column], header.sectionSizeHint(static_cast<int>(column)));
            total += widths[column];
        }
        const int room = table_.viewport()->width();
        long long given = 0;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            int width = widths[column];
            if (room > total && total > 0) {
                width = column + 1 == widths.size() ? static_cast<int>(room - given)
                                                   : static_cast<int>(widths[column] * room / total);
            }
            given += width;
            header.resizeSection(static_cast<int>(column), width);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == table_.viewport() && event->type() == QEvent::Resize) {
            Fit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView& table_;
    std::vector<int> widths_;
};

template <std::size_t N>
void Setupgrid(QTableView& table, const std::array<int, N>& widths)
{
    // One character is the average width plus one pixel, and each column gets one character more
    // than its field: 12 characters with an average of 7 px give 13 * 8 = 104 px.
    const QFontMetrics metrics(table.font());
    const int character = metrics.averageCharWidth() + 1;
    std::vector<int> pixels;
    for (std::size_t column = 0; column < N; ++column) {
        pixels.push_back((widths[column] + 1) * character);
    }
    new Columnfill(table, std::move(pixels));
    // Fixed rows: a table of a million launches is laid out without measuring any of them.
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 6 px, the same for every row.
    table.verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    table.verticalHeader()->hide();
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Read-only: the tables only show the store.
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setWordWrap(false);
    table.setAlternatingRowColors(true);
}

// Ctrl+C (the platform's Copy keys) on a table runs `copy` instead of the table's own copy of
// the current cell.
class Copykeys final : public QObject {
public:
    Copykeys(QAbstractItemView& view, std::function<void()> copy) : QObject(&view), copy_(std::move(copy))
    {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ShortcutOverride arrives first; accepting it makes the key reach the view as a KeyPress
        // instead of firing a shortcut such as the Edit menu's Copy, so `copy_` runs once, on the
        // KeyPress. Returning true keeps the view's own copy from running.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy)) {
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    copy_();
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> copy_;
};

// The rows of `table` that are chosen, in the table's order; the current row when none is.
std::vector<int> Chosenrows(const QTableView& table)
{
    // selectedRows need not come in row order, hence the sort.
    std::vector<int> rows;
    for (const QModelIndex& index : table.selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    if (rows.empty() && table.currentIndex().isValid()) {
        rows.push_back(table.currentIndex().row());
    }
    std::ranges::sort(rows);
    return rows;
}

} // namespace

// Accepts only a drag carrying a local file that may be copied, and forces the copy action so the
// source never deletes its file. Serves drag enter and move, which decide the cursor, as well as
// the drop itself.
bool Takelogdrop(QDropEvent* event)
{
    if (!Droppedlogfile(event->mimeData()) || !(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

// Returns the chosen file name, or an empty string on cancel; the dialog is run through
// Execinremembered under `name`.
QString Asksavename(QFileDialog& dialog, Windowplaces* places, std::string_view name)
{
    // The dialog's own question would close it on No under some desktops; this one goes back.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    for (;;) {
        if (Execinremembered(places, name, dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return {};
        }
        const QString file = dialog.selectedFiles().constFirst();
        // A new file needs no question.
        if (!QFileInfo::exists(file)) {
            return file;
        }
        // The QFileDialog translation context gives the question the same wording as the dialog's
        // own.
        QMessageBox ask(QMessageBox::Warning, dialog.windowTitle(),
                        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                            .arg(QFileInfo(file).fileName()),
                        QMessageBox::Yes | QMessageBox::No, dialog.parentWidget());
        ask.setDefaultButton(QMessageBox::No);
        // No is the default, and it loops back to the dialog with the same selection.
        if (ask.exec() == QMessageBox::Yes) {
            return file;
        }
    }
}

// Example: a 1920 px screen with a frame 8 px wide gives room.right() = 1911; for another window
// spanning 100 to 899, right = 1012 and left = 100, so the widget goes right at x = 900, at most
// 1012 px wide.
void Placebeside(QWidget& widget, const QWidget& beside)
{
    const QScreen* screen = beside.screen() != nullptr ? beside.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame of the widget, once shown, as wide as the other window's.
    const QSize frame = beside.frameGeometry().size() - beside.size();
    // The room is shrunk by one frame, so a widget placed anywhere in it keeps its frame on
    // screen.
    const QRect room = screen->availableGeometry().adjusted(0, 0, -frame.width(), -frame.height());
    const QRect other = beside.frameGeometry();
    // At least 400 px or the widget's minimum, but never wider than the screen's room.
    const int narrowest = std::min(room.width(), std::max(widget.minimumSizeHint().width(), 400));
    QSize size = widget.size().boundedTo(room.size()).expandedTo(QSize(narrowest, 0));
    const int right = room.right() - other.right();
    const int left = other.left() - room.left();
    int x = 0;
    if (std::max(right, left) >= narrowest) {
        size.setWidth(std::min(size.width(), std::max(right, left)));
        // move() places the frame, so on the left the frame's right edge ends just before the
        // other window.
        x = right >= left ? other.right() + 1 : other.left() - size.width() - frame.width();
    } else {
        x = right >= left ? room.right() + 1 - size.width() : room.left();  // no room beside: over it
    }
    // Aligned with the other window's top, moved up when its bottom would leave the room; the max
    // keeps a taller widget at the top edge.
    const int y = std::clamp(other.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    widget.resize(size);
    widget.move(x, y);
}

// Returns the first local file among the dropped URLs; other URLs are skipped and the file itself
// is not examined.
std::optional<QString> Droppedlogfile(const QMimeData* data)
{
    if (data == nullptr) {
        return std::nullopt;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

Tdataview::Tdataview(const Launchstore& store, const Readreport& report, const QString& logfilename,
                     QWidget* parent)
    : QMainWindow(parent),
      store_(store),
      report_(report),
      launches_(store, logfilename.isEmpty() ? std::vector<std::string>{} : Logdates(report.Baddates, report.Columns)),
      payloads_(store),
      savechartdialog_(this),
      csvdialog_(this)
{
    setObjectName(QStringLiteral("Dataview"));
    setAcceptDrops(true);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("Datatabs"));
    tabs_->addTab(Createlaunchestab(), QStringLiteral("&Launches"));
    tabs_->addTab(Createcharttab(), QStringLiteral("&Chart"));
    setCentralWidget(tabs_);
    Createstatusline();
    Createsavechartdialog();
    Createmenus();

    filterdelay_.setSingleShot(true);
    filterdelay_.setInterval(Filterdelayms);
    // Both the timer and Return end in Applyfilter.
    connect(&filterdelay_, &QTimer::timeout, this, &Tdataview::Applyfilter);
    connect(&launches_, &Launchtablemodel::Rowschanged, this, &Tdataview::Showrows);
    // Moving the current launch row refreshes the payload table.
    connect(launchtable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Tdataview::Showcurrentpayloads);
    resize(1040, 680);
    Showrows();  // the model read the store before it was connected
    Showlog(logfilename);
}

Tdataview::~Tdataview() = default;

QWidget* Tdataview::Createlaunchestab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);

    auto* filterrow = new QHBoxLayout;
    filtertext_ = new QLineEdit;
    filtertext_->setObjectName(QStringLiteral("Filtertext"));
    filtertext_->setPlaceholderText(QStringLiteral("id, vehicle, site or payload name"));
    filtertext_->setClearButtonEnabled(true);
    auto* filterlabel = new QLabel(QStringLiteral("&Filter:"));
    filterlabel->setBuddy(filtertext_);
    yearfrom_ = new QSpinBox;
    yearfrom_->setObjectName(QStringLiteral("Yearfrom"));
    yearto_ = new QSpinBox;
    yearto_->setObjectName(QStringLiteral("Yearto"));
    auto* yearlabel = new QLabel(QStringLiteral("&Years:"));
    yearlabel->setBuddy(yearfrom_);
    shown_ = new QLabel;
    shown_->setObjectName(QStringLiteral("Shown"));
    shown_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filterrow->addWidget(filterlabel);
    filterrow->addWidget(filtertext_, 1);
    filterrow->addSpacing(12);
    filterrow->addWidget(yearlabel);
    filterrow->addWidget(yearfrom_);
    filterrow->addWidget(new QLabel(QStringLiteral("to")));
    filterrow->addWidget(yearto_);
    filterrow->addSpacing(12);
    filterrow->addWidget(shown_);
    layout->addLayout(filterrow);

    // Each keystroke restarts the delay rather than filtering.
    connect(filtertext_, &QLineEdit::textChanged, &filterdelay_, qOverload<>(&QTimer::start));
    connect(filtertext_, &QLineEdit::returnPressed, this, &Tdataview::Applyfilter);
    // The range keeps its first year at or before its last.
    connect(yearfrom_, &QSpinBox::valueChanged, this, [this](int from) {
        // Setting the other box emits its own valueChanged, but that lambda then changes nothing,
        // since the order already holds. Example: from 2010 with to at 2005 moves to up to 2010.
        yearto_->setValue(std::max(from, yearto_->value()));
        filterdelay_.start();
    });
    connect(yearto_, &QSpinBox::valueChanged, this, [this](int to) {
        yearfrom_->setValue(std::min(to, yearfrom_->value()));
        filterdelay_.start();
    });

    launchtable_ = new QTableView;
    launchtable_->setObjectName(QStringLiteral("Launchtable"));
    launchtable_->setModel(&launches_);
    // File order until the user sorts; a third click on a header brings it back.
    launchtable_->horizontalHeader()->setSortIndicatorClearable(true);
    // Column -1 means no sort column.
    launchtable_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    launchtable_->setSortingEnabled(true);
    Setupgrid(*launchtable_, Launchcolumnwidths);
    // Only the launch table offers CSV export in its context menu.
    Createcopyactions(*launchtable_, true);

    payloadtable_ = new QTableView;
    payloadtable_->setObjectName(QStringLiteral("Payloadtable"));
    payloadtable_->setModel(&payloads_);
    Setupgrid(*payloadtable_, Payloadcolumnwidths);
    Createcopyactions(*payloadtable_, false);
    auto* payloadbox = new QWidget;
    auto* payloadlayout = new QVBoxLayout(payloadbox);
    payloadlayout->setContentsMargins(0, 0, 0, 0);
    payloadlayout->addWidget(new QLabel(QStringLiteral("Payloads of the chosen launch:")));
    payloadlayout->addWidget(payloadtable_);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(launchtable_);
    splitter->addWidget(payloadbox);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    return tab;
}

QWidget* Tdataview::Createcharttab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    chart_ = new Launchchart;
    chart_->setObjectName(QStringLiteral("Launchchart"));
    layout->addWidget(chart_, 1);
    auto* buttons = new QHBoxLayout;
    auto* note = new QLabel(QStringLiteral("The launches the table shows. Point at a bar for its numbers."));
    auto* save = new QPushButton(QStringLiteral("Save Chart &As…"));
    save->setObjectName(QStringLiteral("Savechart"));
    connect(save, &QPushButton::clicked, this, &Tdataview::Savechartclick);
    buttons->addWidget(note, 1);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    return tab;
}

void Tdataview::Createstatusline()
{
    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("Datastatus"));
    status_->setTextFormat(Qt::PlainText);
    baddates_ = new QPushButton;
    baddates_->setObjectName(QStringLiteral("Baddates"));
    baddates_->setFlat(true);
    baddates_->setCursor(Qt::PointingHandCursor);
    baddates_->setToolTip(QStringLiteral("Lists the lines whose date is not a calendar date"));
    connect(baddates_, &QPushButton::clicked, this, &Tdataview::Showbaddates);
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(baddates_);
}

void Tdataview::Createsavechartdialog()
{
    const QStringList filters{QStringLiteral("PNG Image (*.png)"), QStringLiteral("SVG Image (*.svg)")};
    savechartdialog_.setObjectName(QStringLiteral("Savechartdialog"));
    savechartdialog_.setWindowTitle(QStringLiteral("Save Chart As"));
    savechartdialog_.setAcceptMode(QFileDialog::AcceptSave);
    savechartdialog_.setFileMode(QFileDialog::AnyFile);
    savechartdialog_.setNameFilters(filters);
    savechartdialog_.setDefaultSuffix(QStringLiteral("png"));
    savechartdialog_.selectFile(QStringLiteral("launches-per-year.png"));
    connect(&savechartdialog_, &QFileDialog::filterSelected, this, [this, filters](const QString& filter) {
        // The last filter is SVG; any other choice falls back to PNG.
        savechartdialog_.setDefaultSuffix(filter == filters.back() ? QStringLiteral("svg") : QStringLiteral("png"));
    });
}

void Tdataview::Createmenus()
{
    csvdialog_.setObjectName(QStringLiteral("Csvdialog"));
    csvdialog_.setWindowTitle(QStringLiteral("Export Visible Rows as CSV"));
    csvdialog_.setAcceptMode(QFileDialog::AcceptSave);
    csvdialog_.setFileMode(QFileDialog::AnyFile);
    csvdialog_.setNameFilters({QStringLiteral("CSV File (*.csv)"), QStringLiteral("All Files (*)")});
    csvdialog_.setDefaultSuffix(QStringLiteral("csv"));
    csvdialog_.selectFile(QStringLiteral("launches.csv"));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* csv = file->addAction(QStringLiteral("&Export Visible Rows as CSV…"), this, &Tdataview::Exportcsvclick);
    csv->setObjectName(QStringLiteral("Exportcsv"));
    QAction* chart = file->addAction(QStringLiteral("Save Chart &As…"), this, &Tdataview::Savechartclick);
    chart->setObjectName(QStringLiteral("Savechartentry"));
    file->addSeparator();
    // Ctrl+W closes this window only.
    file->addAction(QStringLiteral("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Inside a table, Copykeys takes Ctrl+C first; this entry serves the menu and any other focus
    // through Copyrows.
    QAction* copy = edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, &Tdataview::Copyrows);
    copy->setObjectName(QStringLiteral("Copyrows"));
}

void Tdataview::Createcopyactions(QTableView& table, bool withcsv)
{
    // Copykeys is a child of the table, so it is destroyed with the table it refers to.
    new Copykeys(table, [&table] { QGuiApplication::clipboard()->setText(Tabseparated(*table.model(), Chosenrows(table))); });
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&table, &QWidget::customContextMenuRequested, this, [this, &table, withcsv](const QPoint& at) {
        // The menu lives only while exec runs it modally.
        QMenu menu(&table);
        menu.addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, [&table] {
            QGuiApplication::clipboard()->setText(Tabseparated(*table.model(), Chosenrows(table)));
        });
        if (withcsv) {
            menu.addAction(QStringLiteral("&Export Visible Rows as CSV…"), this, &Tdataview::Exportcsvclick);
        }
        menu.exec(table.viewport()->mapToGlobal(at));
    });
}

void Tdataview::Copyrows()
{
    // Copies from the payload table only while it has focus; otherwise from the launch table.
    const QTableView& table = payloadtable_->hasFocus() ? *payloadtable_ : *launchtable_;
    QGuiApplication::clipboard()->setText(Tabseparated(*table.model(), Chosenrows(table)));
}

void Tdataview::Exportcsvclick()
{
    const QString file = Asksavename(csvdialog_, places_, "Csv");
    if (file.isEmpty()) {
        return;
    }
    try {
        // Writes the launch model's rows; any exception from forming or writing the file is shown
        // in an error report, not propagated.
        const QByteArray bytes = Commaseparated(launches_);
        Writefileatomically(QFile::encodeName(file).toStdString(),
                            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& failure) {
        Showerrorreport(this, failure);
    }
}

void Tdataview::Reload(const QString& logfilename)
{
    // The year range goes; the text filter and the order stay.
    launches_.Reload(logfilename.isEmpty() ? std::vector<std::string>{} : Logdates(report_.Baddates, report_.Columns));
    Showlog(logfilename);
}

void Tdataview::Showlog(const QString& logfilename)
{
    // Showstatus and Fillbaddatelist read this name, so it is set first.
    logfilename_ = logfilename;
    setWindowTitle(logfilename.isEmpty() ? QStringLiteral("Launch Data")
                                         : QStringLiteral("Launch Data - ") + QFileInfo(logfilename).fileName());
    Resetyears();
    // The first launch becomes current, which also fills the payload table.
    if (launches_.rowCount() > 0) {
        Selectlaunch(0);
    }
    Showstatus();
    // The bad-date list exists only once it has been opened; then it follows the new log.
    if (baddatelist_ != nullptr) {
        Fillbaddatelist();
    }
}

void Tdataview::Resetyears()
{
    // The spin boxes move without filtering: the table shows every year after a reload.
    const QSignalBlocker blockfrom(yearfrom_);
    const QSignalBlocker blockto(yearto_);
    // Without a span both boxes are disabled and show the default Yearrange.
    yearspan_ = launches_.Yearspan();
    const Yearrange span = yearspan_.value_or(Yearrange{});
    for (QSpinBox* box : {yearfrom_, yearto_}) {
        box->setRange(span.from, span.to);
        box->setEnabled(yearspan_.has_value());
    }
    yearfrom_->setValue(span.from);
    yearto_->setValue(span.to);
}

void Tdataview::Applyfilter()
{
    // Return may come before the timer fires; stopping it avoids a second identical pass.
    filterdelay_.stop();
    Launchfilter filter{filtertext_->text(), std::nullopt};
    const Yearrange years{yearfrom_->value(), yearto_->value()};
    // A range equal to the whole span is left as no year filter at all.
    if (yearspan_ && years != *yearspan_) {
        filter.years = years;
    }
    launches_.Setfilter(std::move(filter));
}

void Tdataview::Selectlaunch(int row)
{
    const QModelIndex index = launches_.index(row, 0);
    // ClearAndSelect with Rows makes the launch the only chosen row.
    launchtable_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    launchtable_->scrollTo(index);
}

void Tdataview::Showrows()
{
    // Chart, counts and payloads all follow the same filtered rows.
    chart_->Showcounts(Countperyear(launches_));
    Showfilteredcounts();
    Showcurrentpayloads();
}

void Tdataview::Showcurrentpayloads()
{
    const QModelIndex current = launchtable_->selectionModel()->currentIndex();
    payloads_.Showlaunch(current.isValid() ? launches_.Records(current.row()) : Recordrange{});
}

void Tdataview::Showfilteredcounts()
{
    // As wide as the widest count this log can give, so that the row does not shift as it changes.
    const QString widest = QLocale().toString(static_cast<qulonglong>(launches_.Unfilteredrows()));
    // Every digit becomes 8, typically the widest digit, while the separators stay: 12,345 becomes
    // 88,888.
    QString digits = widest;
    for (QChar& c : digits) {
        c = c.isDigit() ? QLatin1Char('8') : c;
    }
    const QString longest = QStringLiteral("Showing %1 of %1 launches").arg(digits);
    shown_->setMinimumWidth(shown_->fontMetrics().horizontalAdvance(longest) + 2 * shown_->margin() + 4);
    shown_->setText(QStringLiteral("Showing %1 of %2")
                        .arg(QLocale().toString(launches_.rowCount()),
                             Counted(launches_.Unfilteredrows(), QStringLiteral("launch"), QStringLiteral("launches"))));
}

void Tdataview::Showstatus()
{
    if (logfilename_.isEmpty()) {
        status_->setText(QStringLiteral("No launch log loaded: open one with File > Open File... in the "
                                        "main window, or drop it on either window."));
        status_->setToolTip(QString());
    } else {
        QString text = QFileInfo(logfilename_).fileName() + QStringLiteral(": ") +
                       Counted(launches_.Launchcount(), QStringLiteral("launch"), QStringLiteral("launches")) +
                       QStringLiteral(", ") +
                       Counted(store_.size(), QStringLiteral("payload"), QStringLiteral("payloads"));
        // The header warning appears only once the layout is settled and no header was recognised.
        if (report_.Layoutsettled && !report_.Headerrecognised) {
            text += QStringLiteral("; no header line with 11 column markers (Wrong File Format !)");
        }
        if (report_.Failure) {
            text += QStringLiteral("; the load stopped: ") + QString::fromStdString(report_.Failure->what());
        }
        status_->setText(text);
        status_->setToolTip(logfilename_);
    }
    // Without a log there is no bad-date count, and the button is disabled at zero.
    const std::size_t bad = logfilename_.isEmpty() ? 0 : report_.Baddatecount;
    baddates_->setText(bad == 0 ? QStringLiteral("no line with a bad date")
                                : Counted(bad, QStringLiteral("line with a bad date"),
                                          QStringLiteral("lines with a bad date")));
    baddates_->setEnabled(bad > 0);
}

QString Tdataview::Statustext() const
{
    return status_->text();
}

void Tdataview::Showbaddates()
{
    // Built once on first use and then reused; each call refills it.
    if (baddatelist_ == nullptr) {
        baddatelist_ = new QDialog(this);
        baddatelist_->setObjectName(QStringLiteral("Baddatelist"));
        auto* layout = new QVBoxLayout(baddatelist_);
        auto* lines = new QTableWidget(0, 2);
        lines->setObjectName(QStringLiteral("Baddatelines"));
        lines->setHorizontalHeaderLabels({QStringLiteral("Line"), QStringLiteral("Text")});
        lines->verticalHeader()->hide();
        lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
        lines->setWordWrap(false);
        lines->setTextElideMode(Qt::ElideNone);  // whole lines: the list scrolls sideways instead
        lines->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        lines->horizontalHeader()->setStretchLastSection(false);
        lines->setSelectionBehavior(QAbstractItemView::SelectRows);
        lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
        lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));  // the columns line up
        // Copying takes the chosen lines as the log holds them, one to a line.
        auto* copy = new QAction(QStringLiteral("&Copy Lines"), lines);
        copy->setObjectName(QStringLiteral("Copybaddates"));
        copy->setShortcut(QKeySequence::Copy);
        copy->setShortcutContext(Qt::WidgetShortcut);
        // Ctrl+C triggers the same action as the context menu, so both copy alike.
        new Copykeys(*lines, [copy] { copy->trigger(); });
        connect(copy, &QAction::triggered, lines, [lines] {
            std::vector<int> rows;
            for (const QModelIndex& index : lines->selectionModel()->selectedRows()) {
                rows.push_back(index.row());
            }
            if (rows.empty() && lines->currentIndex().isValid()) {
                rows.push_back(lines->currentIndex().row());
            }
            std::ranges::sort(rows);
            QString text;
            for (const int row : rows) {
                // Only column 1, the line's text, is copied, not its number.
                text += lines->item(row, 1)->text() + QLatin1Char('\n');
            }
            QGuiApplication::clipboard()->setText(text);
        });
        lines->addAction(copy);
        lines->setContextMenuPolicy(Qt::ActionsContextMenu);
        layout->addWidget(lines);
        auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
        connect(close, &QDialogButtonBox::rejected, baddatelist_, &QDialog::reject);
        layout->addWidget(close);
        baddatelist_->resize(900, 400);
    }
    Fillbaddatelist();
    baddatelist_->show();
    baddatelist_->raise();
    baddatelist_->activateWindow();
}

void Tdataview::Fillbaddatelist()
{
    baddatelist_->setWindowTitle(QStringLiteral("Lines with a bad date - ") + QFileInfo(logfilename_).fileName());
    auto* lines = baddatelist_->findChild<QTableWidget*>(QStringLiteral("Baddatelines"));
    const std::vector<Baddateline>& bad = logfilename_.isEmpty() ? std::vector<Baddateline>{} : report_.Baddates;
    // Dropping the rows first discards the old items before the new count is set.
    lines->setRowCount(0);
    lines->setRowCount(static_cast<int>(bad.size()));
    for (std::size_t i = 0; i < bad.size(); ++i) {
        auto* number = new QTableWidgetItem(QLocale().toString(static_cast<qulonglong>(bad[i].Line)));
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lines->setItem(static_cast<int>(i), 0, number);
        lines->setItem(static_cast<int>(i), 1, new QTableWidgetItem(Displaytext(bad[i].Text)));
    }
    lines->resizeColumnToContents(0);
    lines->resizeColumnToContents(1);
    // Set after sizing: a short text column stretches to fill the list, while a long one keeps its
    // full width and scrolls.
    lines->horizontalHeader()->setStretchLastSection(true);  // at least as wide as the list
}

void Tdataview::Savechartclick()
{
    // Shows the chart tab so the user sees what is saved.
    tabs_->setCurrentWidget(chart_->parentWidget());
    const QString file = Asksavename(savechartdialog_, places_, "Chart");
    if (file.isEmpty()) {
        return;
    }
    try {
        chart_->Save(file);
    } catch (const std::exception& failure) {
        Showerrorreport(this, failure);
    }
}

void Tdataview::dragEnterEvent(QDragEnterEvent* event)
{
    Takelogdrop(event);
}

void Tdataview::dragMoveEvent(QDragMoveEvent* event)
{
    Takelogdrop(event);
}

void Tdataview::dropEvent(QDropEvent* event)
{
    // Taken before the drop is handled; Takelogdrop succeeds only when a file was found, so the
    // dereference below has a value.
    const std::optional<QString> filename = Droppedlogfile(event->mimeData());
    if (!Takelogdrop(event)) {
        return;
    }
    // The load shows message boxes; they come up once the drop is over.
    QTimer::singleShot(0, this, [this, name = *filename] { emit Filedropped(name); });
}

// The filter on the main window catches its drags; Loaded records the new file and reloads an open
// data window.
Launchdatacommands::Launchdatacommands(Tskyledgerkonvert& window) : window_(window)
{
    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
    connect(&window_, &Tskyledgerkonvert::Launchdatarequested, this, &Launchdatacommands::Showdataview);
    connect(&window_, &Tskyledgerkonvert::Loaded, this, [this] {
        loadedfile_ = window_.Logfilename();
        if (dataview_) {
            dataview_->Reload(loadedfile_);
        }
    });
}

Launchdatacommands::~Launchdatacommands()
{
    // A hidden window's place was already remembered by its Hide event.
    if (dataview_ && dataview_->isVisible()) {
        Rememberplace();
    }
}

void Launchdatacommands::Rememberplace()
{
    window_.Places().Remembergeometry("Data", dataview_->saveGeometry());
}

void Launchdatacommands::Showdataview()
{
    if (!dataview_) {
        // Created on the first request and kept afterwards; later requests only show it again.
        dataview_ = std::make_unique<Tdataview>(window_.Store(), window_.Lastreport(), loadedfile_);
        dataview_->Setplaces(&window_.Places());
        // Closing the main window ends the program even while this window is open.
        dataview_->setAttribute(Qt::WA_QuitOnClose, false);
        connect(dataview_.get(), &Tdataview::Filedropped, this, &Launchdatacommands::Openandshow);
        // Where it was left, else beside the main window.
        const QByteArray geometry = window_.Places().Geometry("Data");
        // Without a stored geometry, or when it cannot be restored, the window goes beside the
        // main window.
        if (geometry.isEmpty() || !dataview_->restoreGeometry(geometry)) {
            Placebeside(*dataview_, window_);
        }
        // The filter catches its Hide events to remember its place.
        dataview_->installEventFilter(this);
    }
    dataview_->show();
    dataview_->raise();
    dataview_->activateWindow();
}

void Launchdatacommands::Openandshow(const QString& filename)
{
    window_.Openlogfile(filename);
    // While a read is still running, the window waits for Loadended; the single-shot connection
    // fires once and then disconnects.
    if (window_.Reading()) {
        // Shown once the read is over, with its data.
        connect(&window_, &Tskyledgerkonvert::Loadended, this, &Launchdatacommands::Showdataview,
                Qt::SingleShotConnection);
        return;
    }
    Showdataview();
}

void Launchdatacommands::Openlater(const QString& filename)
{
    // Deferred so the drop ends before the load's message boxes come up.
    QTimer::singleShot(0, this, [this, filename] { Openandshow(filename); });
}

bool Launchdatacommands::eventFilter(QObject* watched, QEvent* event)
{
    // All three drag events return true, so the main window's own handlers never see them, whether
    // or not the drop is taken.
    if (watched == &window_ && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                event->type() == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);  // QDragEnterEvent is one
        const std::optional<QString> filename = Droppedlogfile(drop->mimeData());
        if (Takelogdrop(drop)) {
            if (event->type() == QEvent::Drop) {
                Openlater(*filename);
            }
        }
        return true;
    }
    if (dataview_ && watched == dataview_.get() && event->type() == QEvent::Hide) {
        Rememberplace();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace skyledger
