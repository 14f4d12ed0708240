// The data window's two tables over the window's store, without a copy of its records: the
// launches (one row per launch, sortable by any column, filtered by a text and a year range) and
// the payloads of one launch.
#pragma once

#include "import/launchstore.h"
#include "import/reader.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace skyledger {

/// A stored 8-bit text for the screen: UTF-8 when it is valid UTF-8, else Latin-1.
[[nodiscard]] QString Displaytext(std::string_view text);

/// The dates of the lines in `baddates` as the log gave them: the date column (11 characters
/// from the start column of slot 2 of `columns`) of each line, trimmed.
[[nodiscard]] std::vector<std::string> Logdates(const std::vector<Baddateline>& baddates, const Columnstarts& columns);

/// The rows of `model` as tab-separated text: a header line, then one line per row in `rows`,
/// each line ending in a line break. Tabs and line breaks inside a field become blanks.
[[nodiscard]] QString Tabseparated(const QAbstractItemModel& model, const std::vector<int>& rows);

/// Every row of `model` as CSV (RFC 4180): a header line, fields with a comma, a quote or a line
/// break quoted with quotes doubled, CR LF after every line; UTF-8.
[[nodiscard]] QByteArray Commaseparated(const QAbstractItemModel& model);

/// The calendar year of a date value; 0 for a launch without a date (the value 0).
[[nodiscard]] int Yearofdatecode(double datecode);

/// Years from `from` to `to`, both counted.
struct Yearrange {
    int from = 0;
    int to = 0;

    friend bool operator==(const Yearrange&, const Yearrange&) = default;
};

/// Which launches the table shows.
struct Launchfilter {
    /// Found, ignoring the case of ASCII letters, in the launch's id, vehicle or site or in the
    /// name of one of its payloads; blank shows every launch.
    QString text;
    /// Launches of these years; a launch without a date is shown only when no range is set.
    std::optional<Yearrange> years;

    friend bool operator==(const Launchfilter&, const Launchfilter&) = default;
};

/// The records of one launch: [first, end) of the store.
struct Recordrange {
    std::size_t first = 0;
    std::size_t end = 0;

    [[nodiscard]] std::size_t size() const noexcept { return end - first; }
    friend bool operator==(const Recordrange&, const Recordrange&) = default;
};

/// One row per launch, in file order until sorted. Payload records that come before the first
/// launch of a file (a log that starts with a continuation line) form a first row of their own,
/// with a blank id, so that every record is in some row.
class Launchtablemodel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Id, Date, Time, Vehicle, Serialnumber, Site, Success, Payloads, Columncount };

    /// The store must outlive the model; call Reload() whenever its contents change.
    /// `logdates` are the dates of the launches without a date value, as the log gave them, in
    /// file order (see Logdates); without them such a date shows as the store holds it.
    explicit Launchtablemodel(const Launchstore& store, std::vector<std::string> logdates = {},
                              QObject* parent = nullptr);

    /// Reads the store again after a load. The sort order and the filter's text stay; its year
    /// range goes, since every log has years of its own.
    void Reload(std::vector<std::string> logdates = {});

    /// Shows only the launches that `filter` lets through, in the current order. Selections
    /// follow their launches; a hidden launch drops out of them.
    void Setfilter(Launchfilter filter);
    [[nodiscard]] const Launchfilter& Filter() const noexcept { return filter_; }

    /// Sorts by `column`, stably: launches with equal keys keep their file order. A column
    /// outside the table (-1) brings back the file order. Selections follow their launches.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    [[nodiscard]] int Sortcolumn() const noexcept { return sortcolumn_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

    /// The records of the launch shown in `row`.
    [[nodiscard]] Recordrange Records(int row) const noexcept;
    /// The year of the launch shown in `row`; 0 when it has no date.
    [[nodiscard]] int Year(int row) const noexcept;
    [[nodiscard]] bool Succeeded(int row) const noexcept;

    /// The launches of the store, filtered or not; the group of records before the first launch
    /// is not one.
    [[nodiscard]] std::size_t Launchcount() const noexcept;
    /// The rows without a filter.
    [[nodiscard]] std::size_t Unfilteredrows() const noexcept { return starts_.size(); }
    /// The first and last year of the store's launches; none when no launch has a date.
    [[nodiscard]] std::optional<Yearrange> Yearspan() const noexcept;

signals:
    /// The set of rows changed: a reload or a new filter (not a new order).
    void Rowschanged();

private:
    [[nodiscard]] std::size_t Startof(std::size_t launch) const noexcept { return starts_[launch]; }
    [[nodiscard]] Recordrange Recordsof(std::size_t launch) const noexcept;
    [[nodiscard]] bool Passes(std::size_t launch, const std::vector<std::string>& needles) const;
    [[nodiscard]] std::vector<std::uint32_t> Filtered(const std::vector<std::uint32_t>& order) const;
    void Sortorder(int column, Qt::SortOrder order);
    /// Shows `rows` (launch numbers) and moves the persistent indexes along with their launches.
    void Rearrange(std::vector<std::uint32_t> rows);

    const Launchstore& store_;
    std::vector<std::size_t> starts_;     // per launch: its first record
    std::vector<std::int16_t> years_;     // per launch: its year, 0 without a date
    std::vector<std::pair<std::uint32_t, std::string>> logdates_;  // launch, its date as the log gave it
    bool leadinggroup_ = false;           // launch 0 is the group of records before any launch
    std::vector<std::uint32_t> order_;    // every launch, in the sort order
    std::vector<std::uint32_t> rows_;     // the launches shown, in the sort order
    Launchfilter filter_;
    int sortcolumn_ = -1;
    Qt::SortOrder sortorder_ = Qt::AscendingOrder;
};

/// The payloads of one launch: designator, name, alternative name, catalogue text, reference.
class Payloadtablemodel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Designator, Name, Alternativename, Catalogue, Reference, Columncount };

    explicit Payloadtablemodel(const Launchstore& store, QObject* parent = nullptr);

    /// Shows the records of `launch`; an empty range shows none.
    void Showlaunch(Recordrange launch);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;

private:
    const Launchstore& store_;
    Recordrange launch_;
};

} // namespace skyledger
