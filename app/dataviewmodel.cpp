/*
 * Table models over a Launchstore. Launchtablemodel groups the store's records into launches by
 * the records that start one, and keeps each launch's year, a sort order (order_) and the filtered
 * rows shown (rows_). Payloadtablemodel shows the records of one launch. Reload rebuilds
 * everything and then sorts and filters. sort and Setfilter recompute the order or the rows and
 * move persistent indexes through Rearrange. rows_ holds launch numbers in table order, so every
 * row accessor maps row to launch to start record. Free helpers turn store bytes into display
 * text, date codes into years, and a model into tab- or comma-separated text.
 */
#include "dataviewmodel.h"

#include "common/strings.h"
#include "sql/sqlscript.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace skyledger {

namespace {

// The other order of a comparison, for sorting downwards while equal keys keep their order.
template <typename Less>
auto Flipped(Less less)
{
    // Swaps the arguments. Used with stable_sort, equal keys keep the order they had before the
    // sort.
    return [less](const auto& a, const auto& b) { return less(b, a); };
}

// A launch's text as a sort key: its bytes with ASCII letters in lower case, packed into numbers
// that compare like them. Every launch field fits whole, so a comparison never reaches back
// into the store.
class Textkey {
public:
    // 24 bytes packed into three 64-bit words, the first byte in the top bits. A comparison of the
    // words is therefore a comparison of the bytes as unsigned values. Texts shorter than 24 bytes
    // are padded with zero bytes, so "ab" sorts before "abc"; longer texts are cut at 24 bytes.
    static constexpr std::size_t Bytes = 24;

    explicit Textkey(std::string_view text) noexcept
    {
        for (std::size_t i = 0; i < Bytes; ++i) {
            const auto byte = i < text.size() ? static_cast<unsigned char>(Asciilower(text[i])) : 0u;
            words_[i / 8] = (words_[i / 8] << 8) | byte;
        }
    }

    friend auto operator<=>(const Textkey&, const Textkey&) = default;

private:
    std::array<std::uint64_t, Bytes / 8> words_{};
};

// A compile-time check that each field used as a sort key is at most 24 bytes wide, so no key is
// ever cut.
static_assert(std::ranges::all_of(std::array{Field::Launchid, Field::LaunchTime, Field::LaunchVehicle,
                                             Field::Launchnumber, Field::Launchsite},
                                  [](Field field) { return Width(field) <= Textkey::Bytes; }));

// `lowered` (ASCII letters in lower case) found in `text`, ignoring the case of ASCII letters.
bool Containsignoringcase(std::string_view text, std::string_view lowered) noexcept
{
    // An empty needle is found in any text.
    if (lowered.empty()) {
        return true;
    }
    // Tries every start position, checking the first byte before comparing the rest. Precondition:
    // `lowered` is already in lower case; only ASCII letters are folded.
    for (std::size_t at = 0; at + lowered.size() <= text.size(); ++at) {
        if (Asciilower(text[at]) == lowered.front() &&
            std::equal(lowered.begin() + 1, lowered.end(), text.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                       [](char n, char t) { return n == Asciilower(t); })) {
            return true;
        }
    }
    return false;
}

std::string Asciilowered(std::string text)
{
    std::ranges::transform(text, text.begin(), Asciilower);
    return text;
}

// The byte forms a filter text can take in a log of 8-bit texts: UTF-8, and Latin-1 as well
// when it holds letters beyond ASCII that Latin-1 has.
std::vector<std::string> Needles(const QString& filtertext)
{
    const QString text = filtertext.trimmed();
    // A blank filter gives no needles, which Passes takes as matching every launch.
    if (text.isEmpty()) {
        return {};
    }
    std::vector<std::string> needles{Asciilowered(text.toStdString())};
    const bool ascii = std::ranges::all_of(text, [](QChar c) { return c.unicode() < 128; });
    const bool latin1 = std::ranges::all_of(text, [](QChar c) { return c.unicode() < 256; });
    // The Latin-1 form is added only when some character is beyond ASCII and all are below 256.
    // For example, "é" is searched both as the UTF-8 bytes C3 A9 and as the Latin-1 byte E9. Pure
    // ASCII text yields a single needle, as both forms are equal.
    if (!ascii && latin1) {
        const QByteArray bytes = text.toLatin1();
        needles.push_back(Asciilowered(bytes.toStdString()));
    }
    return needles;
}

QString Launchheader(int column)
{
    switch (column) {
    case Launchtablemodel::Id: return QStringLiteral("Id");
    case Launchtablemodel::Date: return QStringLiteral("Date");
    case Launchtablemodel::Time: return QStringLiteral("Time");
    case Launchtablemodel::Vehicle: return QStringLiteral("Vehicle");
    case Launchtablemodel::Serialnumber: return QStringLiteral("Serial number");
    case Launchtablemodel::Site: return QStringLiteral("Site");
    case Launchtablemodel::Success: return QStringLiteral("Success");
    case Launchtablemodel::Payloads: return QStringLiteral("Payloads");
    default: return {};
    }
}

// The text field a column of the launches table shows; Launchid for the others.
Field Launchfield(int column)
{
    // Id and any other column fall to Launchid.
    switch (column) {
    case Launchtablemodel::Time: return Field::LaunchTime;
    case Launchtablemodel::Vehicle: return Field::LaunchVehicle;
    case Launchtablemodel::Serialnumber: return Field::Launchnumber;
    case Launchtablemodel::Site: return Field::Launchsite;
    default: return Field::Launchid;
    }
}

struct Payloadcolumn {
    const char* header;
    Field field;
};

// The order of the entries is the column order. The array type ties their number to Columncount.
constexpr std::array<Payloadcolumn, Payloadtablemodel::Columncount> Payloadcolumns{{
    {"Designator", Field::Cospar},
    {"Name", Field::Payload},
    {"Alternative name", Field::Originalname},
    {"Catalogue", Field::Satcat},
    {"Reference", Field::Ref},
}};

} // namespace

QString Displaytext(std::string_view text)
{
    // A stateless decoder, so each call judges only its own bytes. If they are not valid UTF-8,
    // the whole text is read as Latin-1, which accepts any byte.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) {
        return decoded;
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

int Yearofdatecode(double datecode)
{
    // A date code of 0 means no date, and gives year 0.
    if (datecode == 0) {
        return 0;
    }
    const std::string text = Formatdatecode(datecode);  // "YYYY.MM.DD"
    int year = 0;
    // Parses the digits before the first '.', or the whole text if there is none. If parsing
    // fails, the year stays 0.
    std::from_chars(text.data(), text.data() + std::min(text.find('.'), text.size()), year);
    return year;
}

std::vector<std::string> Logdates(const std::vector<Baddateline>& baddates, const Columnstarts& columns)
{
    constexpr std::size_t Datewidth = 11;
    // `start` is one-based, hence the `start - 1` below. A start of 0 or less gives an empty date
    // for every line.
    const int start = columns(2);
    std::vector<std::string> dates;
    dates.reserve(baddates.size());
    for (const Baddateline& line : baddates) {
        const std::string_view text = line.Text;
        const std::size_t from = start > 0 ? static_cast<std::size_t>(start - 1) : text.size();
        // Takes up to 11 bytes from the column start and trims them. Every bad line yields one
        // entry, even an empty one, so the result lines up with `baddates`.
        dates.emplace_back(Trim(from < text.size() ? text.substr(from, Datewidth) : std::string_view()));
    }
    return dates;
}

namespace {

QString Headertext(const QAbstractItemModel& model, int column)
{
    return model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

QString Celltext(const QAbstractItemModel& model, int row, int column)
{
    return model.index(row, column).data(Qt::DisplayRole).toString();
}

QString Tabfield(QString text)
{
    for (QChar& c : text) {
        // Tabs and line breaks become spaces, so a cell cannot shift the columns or rows of the
        // pasted text.
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

QString Csvfield(const QString& text)
{
    // Quotes a field only when it holds a comma, a quote or a line break. Inner quotes are
    // doubled, so `a"b` becomes `"a""b"`.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
        !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

template <typename Field>
QString Line(const QAbstractItemModel& model, int row, QChar separator, Field field)
{
    QString line;
    for (int column = 0, columns = model.columnCount(); column < columns; ++column) {
        if (column > 0) {
            line += separator;
        }
        // Row -1 stands for the header line.
        line += field(row < 0 ? Headertext(model, column) : Celltext(model, row, column));
    }
    return line;
}

} // namespace

QString Tabseparated(const QAbstractItemModel& model, const std::vector<int>& rows)
{
    // The header comes first, then each listed row in the order given; every line ends in '\n'.
    QString text = Line(model, -1, QLatin1Char('\t'), Tabfield) + QLatin1Char('\n');
    for (const int row : rows) {
        text += Line(model, row, QLatin1Char('\t'), Tabfield) + QLatin1Char('\n');
    }
    return text;
}

QByteArray Commaseparated(const QAbstractItemModel& model)
{
    // The header and all rows in the model's current order, in UTF-8, with CRLF line ends.
    QByteArray bytes = Line(model, -1, QLatin1Char(','), Csvfield).toUtf8() + "\r\n";
    for (int row = 0, rows = model.rowCount(); row < rows; ++row) {
        bytes += Line(model, row, QLatin1Char(','), Csvfield).toUtf8() + "\r\n";
    }
    return bytes;
}

Launchtablemodel::Launchtablemodel(const Launchstore& store, std::vector<std::string> logdates, QObject* parent)
    : QAbstractTableModel(parent), store_(store)
{
    Reload(std::move(logdates));
}

void Launchtablemodel::Reload(std::vector<std::string> logdates)
{
    // Everything below, including a throw, happens between begin and end of the reset. The year
    // range is dropped while the filter text and the sort stay.
    beginResetModel();
    filter_.years.reset();
    starts_.clear();
    years_.clear();
    logdates_.clear();
    // When the first record does not start a launch, the records before the first start form
    // launch 0. That launch is left out of Launchcount and of the bad-date matching.
    leadinggroup_ = !store_.empty() && !store_.Startslaunch(0);
    if (leadinggroup_) {
        starts_.push_back(0);
    }
    for (std::size_t record = 0; record < store_.size(); ++record) {
        if (store_.Startslaunch(record)) {
            starts_.push_back(record);
        }
    }
    // Rows are ints. endResetModel is called before the throw so the begin/end pair stays
    // balanced.
    if (starts_.size() > static_cast<std::size_t>(INT_MAX)) {
        endResetModel();
        throw std::length_error("the launch log holds too many launches to be shown");
    }
    years_.reserve(starts_.size());
    for (const std::size_t start : starts_) {
        // Years from 1 to 9999, and 0 for no date, fit in 16 bits.
        years_.push_back(static_cast<std::int16_t>(Yearofdatecode(store_.Datecode(start))));
    }
    // Every launch line whose date did not convert is one of the bad dates, in the same order;
    // when the two do not match up (a load that stopped on such a line), none is taken.
    std::vector<std::uint32_t> undated;
    for (std::size_t launch = leadinggroup_ ? 1 : 0; launch < starts_.size(); ++launch) {
        if (store_.Datecode(starts_[launch]) == 0) {
            undated.push_back(static_cast<std::uint32_t>(launch));
        }
    }
    // Because `undated` rises, logdates_ is sorted by launch number. data() relies on this for its
    // lower_bound.
    if (!logdates.empty() && undated.size() == logdates.size()) {
        for (std::size_t i = 0; i < undated.size(); ++i) {
            logdates_.emplace_back(undated[i], std::move(logdates[i]));
        }
    }
    // The kept sort column and order are applied again, then the filter on top of them.
    Sortorder(sortcolumn_, sortorder_);
    rows_ = Filtered(order_);
    endResetModel();
    emit Rowschanged();
}

Recordrange Launchtablemodel::Recordsof(std::size_t launch) const noexcept
{
    // A half-open range from the launch's start to the next start, or to the end of the store.
    // With starts 0, 3, 4 and 7 records, launch 1 is [3, 4) and launch 2 is [4, 7).
    return {starts_[launch], launch + 1 < starts_.size() ? starts_[launch + 1] : store_.size()};
}

bool Launchtablemodel::Passes(std::size_t launch, const std::vector<std::string>& needles) const
{
    if (filter_.years) {
        const int year = years_[launch];
        // With a year range set, a launch without a date (year 0) never passes.
        if (year == 0 || year < filter_.years->from || year > filter_.years->to) {
            return false;
        }
    }
    if (needles.empty()) {
        return true;
    }
    const std::size_t start = Startof(launch);
    const auto found = [&needles](std::string_view text) {
        return std::ranges::any_of(needles, [text](const std::string& needle) {
            return Containsignoringcase(text, needle);
        });
    };
    // The text is searched in the id, vehicle and site of the start record, then in the payload
    // name of each record of the launch.
    if (found(store_.Text(start, Field::Launchid)) || found(store_.Text(start, Field::LaunchVehicle)) ||
        found(store_.Text(start, Field::Launchsite))) {
        return true;
    }
    const Recordrange records = Recordsof(launch);
    for (std::size_t record = records.first; record < records.end; ++record) {
        if (found(store_.Text(record, Field::Payload))) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint32_t> Launchtablemodel::Filtered(const std::vector<std::uint32_t>& order) const
{
    // With no year range and a blank text, the order is shown as it is.
    if (!filter_.years && filter_.text.trimmed().isEmpty()) {
        return order;
    }
    // The launches are tested in file order, which walks the store from front to back, and
    // then taken in the table's order.
    const std::vector<std::string> needles = Needles(filter_.text);
    // Indexed by launch number, so the loop over `order` below can look up each launch directly.
    std::vector<char> passes(starts_.size());
    for (std::size_t launch = 0; launch < starts_.size(); ++launch) {
        passes[launch] = Passes(launch, needles) ? 1 : 0;
    }
    std::vector<std::uint32_t> shown;
    for (const std::uint32_t launch : order) {
        if (passes[launch] != 0) {
            shown.push_back(launch);
        }
    }
    return shown;
}

void Launchtablemodel::Sortorder(int column, Qt::SortOrder order)
{
    const std::size_t count = starts_.size();
    order_.resize(count);
    // Each launch's key is taken once and sorted along with its number, so that the comparisons
    // do not walk the store.
    const auto sortby = [this, order, count](const auto& keyof) {
        using Key = std::decay_t<decltype(keyof(std::size_t{0}))>;
        // Pairs are built in file order and sorted stably, so launches with equal keys keep their
        // file order in either direction.
        std::vector<std::pair<Key, std::uint32_t>> keyed;
        keyed.reserve(count);
        for (std::size_t launch = 0; launch < count; ++launch) {
            keyed.emplace_back(keyof(launch), static_cast<std::uint32_t>(launch));
        }
        const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (order == Qt::DescendingOrder) {
            std::ranges::stable_sort(keyed, Flipped(less));
        } else {
            std::ranges::stable_sort(keyed, less);
        }
        for (std::size_t row = 0; row < count; ++row) {
            order_[row] = keyed[row].second;
        }
    };
    const auto text = [this](std::size_t launch, Field field) {
        const std::string_view stored = store_.Text(Startof(launch), field);
        // Time texts go through Timetext; the others are trimmed before becoming keys.
        return Textkey(field == Field::LaunchTime ? Timetext(stored) : Trim(stored));
    };

    switch (column) {
    case Id:
    case Time:
    case Vehicle:
    case Serialnumber:
    case Site:
        sortby([&text, field = Launchfield(column)](std::size_t launch) { return text(launch, field); });
        break;
    case Date:
        sortby([this, &text](std::size_t launch) {
            // By date code, then by time. Launches without a date have code 0 and come first when
            // ascending.
            return std::pair(store_.Datecode(Startof(launch)), text(launch, Field::LaunchTime));
        });
        break;
    case Success:
        sortby([this](std::size_t launch) { return store_.Success(Startof(launch)); });
        break;
    case Payloads:
        // The number of payloads is the number of records in the launch.
        sortby([this](std::size_t launch) { return Recordsof(launch).size(); });
        break;
    default:
        for (std::size_t launch = 0; launch < count; ++launch) {
            order_[launch] = static_cast<std::uint32_t>(launch);  // file order
        }
        break;
    }
}

void Launchtablemodel::Rearrange(std::vector<std::uint32_t> rows)
{
    // Persistent indexes are read after the announcement and mapped through the launch they
    // showed. A launch no longer shown gets an invalid index.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    if (!before.isEmpty()) {
        std::vector<int> rowof(starts_.size(), -1);
        for (std::size_t row = 0; row < rows.size(); ++row) {
            rowof[rows[row]] = static_cast<int>(row);
        }
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            // Reads the old rows_ before it is replaced below; the order of these steps matters.
            const int row = rowof[rows_[static_cast<std::size_t>(index.row())]];
            after.push_back(row < 0 ? QModelIndex() : createIndex(row, index.column()));
        }
    }
    rows_ = std::move(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void Launchtablemodel::Setfilter(Launchfilter filter)
{
    // An unchanged filter sends no signals.
    if (filter == filter_) {
        return;
    }
    filter_ = std::move(filter);
    // Filters `order_`, so the current sort is kept.
    Rearrange(Filtered(order_));
    emit Rowschanged();
}

void Launchtablemodel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= Columncount) {
        // Any column outside the table becomes -1, which Sortorder takes as file order.
        column = -1;
    }
    sortcolumn_ = column;
    sortorder_ = order;
    Sortorder(column, order);
    Rearrange(Filtered(order_));
}

int Launchtablemodel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int Launchtablemodel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columncount;
}

QVariant Launchtablemodel::data(const QModelIndex& index, int role) const
{
    // Rows past rowCount give no data.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return index.column() == Payloads ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const std::size_t launch = rows_[static_cast<std::size_t>(index.row())];
    const std::size_t start = Startof(launch);
    if (start >= store_.size()) {
        return {};  // the store was replaced and Reload() has not run yet
    }
    switch (index.column()) {
    case Date: {
        const double datecode = store_.Datecode(start);
        if (datecode != 0) {
            return QString::fromStdString(Formatdatecode(datecode));
        }
        // A date that did not convert shows as the log gave it.
        const auto logdate = std::ranges::lower_bound(logdates_, static_cast<std::uint32_t>(launch), {},
                                                      &std::pair<std::uint32_t, std::string>::first);
        return logdate != logdates_.end() && logdate->first == launch
                   ? Displaytext(logdate->second)
                   : Displaytext(Trim(store_.Text(start, Field::LaunchDate)));
    }
    case Time: return Displaytext(Timetext(store_.Text(start, Field::LaunchTime)));
    case Success: return store_.Success(start) ? QStringLiteral("yes") : QStringLiteral("no");
    // Returned as a number, so the view aligns and sorts it as a count.
    case Payloads: return static_cast<qulonglong>(Recordsof(launch).size());
    default: return Displaytext(Trim(store_.Text(start, Launchfield(index.column()))));
    }
}

QVariant Launchtablemodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return Launchheader(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Recordrange Launchtablemodel::Records(int row) const noexcept
{
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return Recordsof(rows_[static_cast<std::size_t>(row)]);
}

int Launchtablemodel::Year(int row) const noexcept
{
    // A row outside the table gives 0, the same as a launch without a date.
    return row >= 0 && row < rowCount() ? years_[rows_[static_cast<std::size_t>(row)]] : 0;
}

bool Launchtablemodel::Succeeded(int row) const noexcept
{
    return row >= 0 && row < rowCount() && store_.Success(Startof(rows_[static_cast<std::size_t>(row)]));
}

std::size_t Launchtablemodel::Launchcount() const noexcept
{
    // Launch 0 is subtracted when it only groups leading records.
    return starts_.size() - (leadinggroup_ ? 1 : 0);
}

std::optional<Yearrange> Launchtablemodel::Yearspan() const noexcept
{
    std::optional<Yearrange> span;
    for (const int year : years_) {
        // Launches without a date do not widen the span; with none dated, the result is empty.
        if (year == 0) {
            continue;
        }
        if (!span) {
            span = Yearrange{year, year};
        }
        span->from = std::min(span->from, year);
        span->to = std::max(span->to, year);
    }
    return span;
}

Payloadtablemodel::Payloadtablemodel(const Launchstore& store, QObject* parent)
    : QAbstractTableModel(parent), store_(store)
{
}

void Payloadtablemodel::Showlaunch(Recordrange launch)
{
    beginResetModel();
    // A range that does not lie within the store is replaced by the empty range, so data() never
    // indexes past it.
    launch_ = launch.end <= store_.size() && launch.first <= launch.end ? launch : Recordrange{};
    endResetModel();
}

int Payloadtablemodel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(launch_.size(), INT_MAX));
}

int Payloadtablemodel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columncount;
}

QVariant Payloadtablemodel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    // Rows count from the launch's first record.
    const std::size_t record = launch_.first + static_cast<std::size_t>(index.row());
    if (record >= store_.size()) {
        return {};  // the store was replaced and no launch chosen since
    }
    return Displaytext(Trim(store_.Text(record, Payloadcolumns[static_cast<std::size_t>(index.column())].field)));
}

QVariant Payloadtablemodel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < Columncount) {
        return QString::fromLatin1(Payloadcolumns[static_cast<std::size_t>(section)].header);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace skyledger
