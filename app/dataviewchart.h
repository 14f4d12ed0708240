// The data window's chart: launches per year, successes and failures stacked, for the launches
// the table shows; saved as PNG or SVG.
#pragma once

#include <QChartView>
#include <QString>

#include <cstddef>
#include <vector>

class QCategoryAxis;
class QBarSet;
class QStackedBarSeries;
class QValueAxis;

namespace skyledger {

class Launchtablemodel;

struct Yearcount {
    int year = 0;
    std::size_t successes = 0;
    std::size_t failures = 0;

    [[nodiscard]] std::size_t launches() const noexcept { return successes + failures; }
    friend bool operator==(const Yearcount&, const Yearcount&) = default;
};

/// The launches of the rows `model` shows, per year, in year order; launches without a date
/// are left out, and so are years without launches.
[[nodiscard]] std::vector<Yearcount> Countperyear(const Launchtablemodel& model);

/// The bars of a chart of `counts`: every year from the first to the last, a year without
/// launches at zero. Over more than Maxchartyears years (a log with stray dates), only the years
/// that have launches.
inline constexpr int Maxchartyears = 400;
[[nodiscard]] std::vector<Yearcount> Chartbars(std::vector<Yearcount> counts);

/// "1961: 3 launches, 2 successes, 1 failure".
[[nodiscard]] QString Yearcounttext(const Yearcount& count);

class Launchchart final : public QChartView {
    Q_OBJECT

public:
    explicit Launchchart(QWidget* parent = nullptr);

    /// Shows `counts` (as Countperyear gives them) as one bar per year.
    void Showcounts(std::vector<Yearcount> counts);

    /// The bars shown, one per year.
    [[nodiscard]] const std::vector<Yearcount>& Bars() const noexcept { return bars_; }
    [[nodiscard]] QStackedBarSeries& Series() const noexcept { return *series_; }
    [[nodiscard]] QBarSet& Successes() const noexcept { return *successes_; }
    [[nodiscard]] QBarSet& Failures() const noexcept { return *failures_; }
    [[nodiscard]] QCategoryAxis& Yearaxis() const noexcept { return *years_; }
    [[nodiscard]] QValueAxis& Countaxis() const noexcept { return *launches_; }
    /// The bar the pointer is on; -1 for none.
    [[nodiscard]] int Hoveredbar() const noexcept { return hovered_; }

    /// Writes the chart as shown into `filename`, atomically: SVG for a name ending in ".svg",
    /// PNG for ".png". Throws Filefailure, or std::runtime_error for any other name.
    void Save(const QString& filename);

    [[nodiscard]] QByteArray Png();
    [[nodiscard]] QByteArray Svg();

protected:
    /// The pointer resting on a bar asks for its tooltip: the bar's numbers stay shown.
    bool viewportEvent(QEvent* event) override;

private:
    void Hovered(bool entered, int bar);
    void Showbartip(const QPoint& globalpos);

    QStackedBarSeries* series_;
    QBarSet* successes_;
    QBarSet* failures_;
    QCategoryAxis* years_;
    QValueAxis* launches_;
    std::vector<Yearcount> bars_;
    int hovered_ = -1;
};

/// The whole-number steps of a count axis up to `highest`: at most about ten steps of 1, 2 or 5
/// times a power of ten, and the top of the axis, a multiple of the step at or above `highest`
/// (at least one step).
struct Countticks {
    int step = 1;
    int top = 1;
};
[[nodiscard]] Countticks Countaxisticks(std::size_t highest);

} // namespace skyledger
