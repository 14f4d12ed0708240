// The data window: the launches of the last load in a table, the payloads of the chosen launch
// below it, launches per year as a chart, and a status line with the counts. It reads the main
// window's store and report; Launchdatacommands ties it to the main window.
#pragma once

#include "app/dataviewchart.h"
#include "app/dataviewmodel.h"
#include "import/launchstore.h"
#include "import/reader.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <string_view>

class QDialog;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace skyledger {

class Tskyledgerkonvert;
class Windowplaces;

/// The launch log a drag carries: its first local file.
[[nodiscard]] std::optional<QString> Droppedlogfile(const QMimeData* data);

/// Takes a drag or drop of a launch log as a copy, the only action it is taken with (a move
/// would let the source remove the user's file); false, and the event refused, when the event
/// carries no local file or its source does not allow a copy.
bool Takelogdrop(QDropEvent* event);

/// Asks for a file name to write with `dialog` (in the last folder of `name` among `places`,
/// which may be null) until the name is of a new file or the user agrees to replace the file;
/// empty when the user cancelled.
[[nodiscard]] QString Asksavename(QFileDialog& dialog, Windowplaces* places, std::string_view name);

/// Puts `widget` on the screen of `beside` next to it, on the side with more room, narrowed to
/// that room if need be; over it only where the screen leaves no room beside.
void Placebeside(QWidget& widget, const QWidget& beside);

class Tdataview final : public QMainWindow {
    Q_OBJECT

public:
    /// `store` and `report` are the last load's, of `logfilename` (empty before any load), kept by
    /// the main window; both must outlive the data window. Call Reload() whenever a load replaced
    /// them.
    Tdataview(const Launchstore& store, const Readreport& report, const QString& logfilename,
              QWidget* parent = nullptr);
    ~Tdataview() override;

    /// Shows the store and the report again, after a load of `logfilename`. The text filter and
    /// the sort order stay; the year range is the new log's, from its first year to its last.
    void Reload(const QString& logfilename);

    /// Applies the filter field and the year range now; they apply by themselves a moment after
    /// the last change, and at once when Return is pressed in the field.
    void Applyfilter();

    /// Chooses the launch in `row` of the table; its payloads show below.
    void Selectlaunch(int row);

    /// "Save Chart As…": asks for a name and writes the chart there as PNG or SVG.
    void Savechartclick();
    /// "Export Visible Rows as CSV…": asks for a name and writes the rows the table shows, in its
    /// order, as CSV.
    void Exportcsvclick();
    /// "Copy" (Ctrl+C): the chosen rows of the launches table, or of the payloads table when it
    /// has the focus, as tab-separated text with a header line.
    void Copyrows();
    /// Where the dialogs' folders are remembered; null (the default) remembers nothing.
    void Setplaces(Windowplaces* places) noexcept { places_ = places; }
    /// The list of the lines with a bad date (line number and text), made when first asked for.
    void Showbaddates();

    [[nodiscard]] Launchtablemodel& Launches() noexcept { return launches_; }
    [[nodiscard]] Payloadtablemodel& Payloads() noexcept { return payloads_; }
    [[nodiscard]] Launchchart& Chart() const noexcept { return *chart_; }
    [[nodiscard]] QFileDialog& Savechartdialog() noexcept { return savechartdialog_; }
    [[nodiscard]] QFileDialog& Csvdialog() noexcept { return csvdialog_; }
    [[nodiscard]] QDialog* Baddatelist() const noexcept { return baddatelist_; }
    /// The status line: the file, the counts and how the load ended.
    [[nodiscard]] QString Statustext() const;
    /// The caption of the bad-date count, which opens their list; disabled without any.
    [[nodiscard]] QPushButton& Baddatebutton() const noexcept { return *baddates_; }

signals:
    /// A file was dropped on the window; sent once the drop is over.
    void Filedropped(const QString& filename);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* Createlaunchestab();
    QWidget* Createcharttab();
    void Createstatusline();
    void Createsavechartdialog();
    void Createmenus();
    void Createcopyactions(QTableView& table, bool withcsv);
    /// Shows the log the model holds: title, year range, first launch, status line.
    void Showlog(const QString& logfilename);
    /// Follows a new set of rows: the chart, the count of rows, the payloads.
    void Showrows();
    void Showstatus();
    void Resetyears();
    void Showcurrentpayloads();
    void Showfilteredcounts();
    void Fillbaddatelist();

    const Launchstore& store_;
    const Readreport& report_;
    QString logfilename_;
    std::optional<Yearrange> yearspan_;  // of the log shown
    Launchtablemodel launches_;
    Payloadtablemodel payloads_;
    QTimer filterdelay_;
    QFileDialog savechartdialog_;
    QFileDialog csvdialog_;
    Windowplaces* places_ = nullptr;

    QTabWidget* tabs_ = nullptr;
    QLineEdit* filtertext_ = nullptr;
    QSpinBox* yearfrom_ = nullptr;
    QSpinBox* yearto_ = nullptr;
    QLabel* shown_ = nullptr;
    QTableView* launchtable_ = nullptr;
    QTableView* payloadtable_ = nullptr;
    Launchchart* chart_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* baddates_ = nullptr;
    QPointer<QDialog> baddatelist_;
};

/// Ties the data window to the main window: "&Launch Data" shows it (made at first use), every
/// load refreshes it, and a launch log dropped on either window, or named on the command line,
/// is opened through the main window's load step and then shown.
class Launchdatacommands final : public QObject {
    Q_OBJECT

public:
    explicit Launchdatacommands(Tskyledgerkonvert& window);
    ~Launchdatacommands() override;

    /// "&Launch Data" (Ctrl+D): shows the data window and brings it to the front.
    void Showdataview();
    /// Opens `filename` as "&Open File..." does, then shows the data window.
    void Openandshow(const QString& filename);

    /// The data window; null until it was first shown.
    [[nodiscard]] Tdataview* Dataview() const noexcept { return dataview_.get(); }

protected:
    /// Takes the drops on the main window, and keeps the data window's place when it closes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Opens `filename` once the event that brought it is over.
    void Openlater(const QString& filename);
    void Rememberplace();

    Tskyledgerkonvert& window_;
    QString loadedfile_;  // the file of the last load
    std::unique_ptr<Tdataview> dataview_;
};

} // namespace skyledger
