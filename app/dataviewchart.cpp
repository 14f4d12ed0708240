/*
 * Counts the launches of the rows the table shows per year, fills the gaps between years with
 * empty bars, and draws them as a stacked bar chart of successes and failures over a count axis of
 * whole-number steps. Countperyear produces the counts. Showcounts turns them into bars through
 * Chartbars, Labelstep and Countaxisticks, then refills both bar sets and both axes. The resulting
 * bars_ is the state that Hovered, Showbartip and viewportEvent index into with hovered_. Png and
 * Svg render the view as it is shown; Save picks one by the file's suffix and writes the bytes
 * atomically.
 */
#include "dataviewchart.h"

#include "app/dataviewmodel.h"
#include "common/textfile.h"

#include <QCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QCursor>
#include <QHelpEvent>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStackedBarSeries>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>

#include <climits>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace skyledger {

namespace {

const QColor Successcolour(46, 139, 87);
const QColor Failurecolour(205, 55, 55);

// The count, a space and the singular or plural word. Only a count of exactly 1 takes the
// singular, so 0 gives "0 launches".
QString Counted(std::size_t count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

// Every how many years a year is written under the bars: about a dozen labels at most.
int Labelstep(const std::vector<Yearcount>& bars)
{
    // With no bars the step only has to keep the `year % step` in Showcounts defined.
    if (bars.empty()) {
        return 1;
    }
    // The span counts the first and last year. For 1957 to 2023 it is 67 years: 67/1 and 67/2 are
    // over 12, 67/5 is 13, and 67/10 is 6, so every tenth year gets a label.
    const int span = bars.back().year - bars.front().year + 1;
    for (const int step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
        if (span / step <= 12) {
            return step;
        }
    }
    return 1000;
}

// How long a bar's tooltip stays while the pointer rests on the bar.
constexpr int Tipmilliseconds = 60000;

} // namespace

// Tries the steps 1, 2, 5, 10, 20, 50, … and takes the first that reaches `highest` in at most ten
// steps (rounding up). For highest 37: step 1 needs 37, step 2 needs 19, step 5 needs 8, so the
// step is 5 and the top is 40. For highest 0 the step is 1 and the top is 1, so an empty chart
// still has an axis from 0 to 1.
Countticks Countaxisticks(std::size_t highest)
{
    constexpr std::size_t Maxsteps = 10;
    std::size_t step = 1;
    for (std::size_t power = 1;; power *= 10) {
        for (const std::size_t factor : {1u, 2u, 5u}) {
            step = factor * power;
            if ((highest + step - 1) / step <= Maxsteps) {
                const std::size_t top = std::max<std::size_t>(1, (highest + step - 1) / step) * step;
                // The axis takes ints, so a top beyond INT_MAX is clamped.
                return {static_cast<int>(step), static_cast<int>(std::min<std::size_t>(top, INT_MAX))};
            }
        }
        // Stops before the next power of ten, times 5, could wrap around std::size_t.
        if (power > std::numeric_limits<std::size_t>::max() / 100) {
            return {static_cast<int>(std::min<std::size_t>(step, INT_MAX)), INT_MAX};
        }
    }
}

// One slot per possible year, indexed by the year itself, so the result comes out in year order
// without sorting. Rows whose year is 0 or outside 1 to 9999 are not counted.
std::vector<Yearcount> Countperyear(const Launchtablemodel& model)
{
    // Date values are calendar dates of the years 1 to 9999.
    constexpr int Lastyear = 9999;
    // Holds 10000 entries; index 0 stays unused.
    std::vector<Yearcount> years(Lastyear + 1);
    for (int row = 0, rows = model.rowCount(); row < rows; ++row) {
        const int year = model.Year(row);
        if (year < 1 || year > Lastyear) {
            continue;  // no date
        }
        Yearcount& count = years[static_cast<std::size_t>(year)];
        // Adds the row to the successes or the failures of its year, as the model's Succeeded
        // says.
        ++(model.Succeeded(row) ? count.successes : count.failures);
    }
    std::vector<Yearcount> counts;
    for (int year = 1; year <= Lastyear; ++year) {
        if (years[static_cast<std::size_t>(year)].launches() > 0) {
            counts.push_back({year, years[static_cast<std::size_t>(year)].successes,
                              years[static_cast<std::size_t>(year)].failures});
        }
    }
    return counts;
}

std::vector<Yearcount> Chartbars(std::vector<Yearcount> counts)
{
    // Left as given when empty or when the first and last year are Maxchartyears (400) or more
    // apart. For example, 1957 and 2400 are 443 apart, so only the years with launches become
    // bars.
    if (counts.empty() || counts.back().year - counts.front().year >= Maxchartyears) {
        return counts;
    }
    std::vector<Yearcount> bars;
    bars.reserve(static_cast<std::size_t>(counts.back().year - counts.front().year + 1));
    for (const Yearcount& count : counts) {
        // Relies on `counts` being in rising year order. For 1961 and 1964 it inserts 1962 and
        // 1963 at zero before 1964.
        while (!bars.empty() && bars.back().year + 1 < count.year) {
            bars.push_back({bars.back().year + 1, 0, 0});
        }
        bars.push_back(count);
    }
    return bars;
}

QString Yearcounttext(const Yearcount& count)
{
    return QString::number(count.year) + QStringLiteral(": ") + Counted(count.launches(), "launch", "launches") +
           QStringLiteral(", ") + Counted(count.successes, "success", "successes") + QStringLiteral(", ") +
           Counted(count.failures, "failure", "failures");
}

// The series, sets and axes are created bare here. They pass to the chart by addSeries and
// addAxis, and the chart passes to the view by setChart.
Launchchart::Launchchart(QWidget* parent)
    : QChartView(parent),
      series_(new QStackedBarSeries),
      successes_(new QBarSet(QStringLiteral("Successes"))),
      failures_(new QBarSet(QStringLiteral("Failures"))),
      years_(new QCategoryAxis),
      launches_(new QValueAxis)
{
    successes_->setColor(Successcolour);
    successes_->setBorderColor(Successcolour);
    failures_->setColor(Failurecolour);
    failures_->setBorderColor(Failurecolour);
    series_->append(successes_);
    series_->append(failures_);
    series_->setBarWidth(0.8);

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Launches per year"));
    chart->addSeries(series_);
    chart->addAxis(years_, Qt::AlignBottom);
    chart->addAxis(launches_, Qt::AlignLeft);
    series_->attachAxis(years_);
    series_->attachAxis(launches_);
    // Year labels sit at category values, which Showcounts sets to the bar's index, so a label
    // stands under the middle of its bar.
    years_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    years_->setGridLineVisible(false);
    launches_->setLabelFormat(QStringLiteral("%d"));
    launches_->setMin(0);
    // Ticks at whole numbers only, so that small counts do not repeat a label.
    launches_->setTickType(QValueAxis::TicksDynamic);
    // With dynamic ticks anchored at 0, the interval from Countaxisticks puts ticks on 0, step,
    // 2·step, and so on.
    launches_->setTickAnchor(0);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    setChart(chart);  // the view owns the chart, the chart its series and axes
    setRenderHint(QPainter::Antialiasing);

    connect(series_, &QStackedBarSeries::hovered, this,
            [this](bool entered, int bar, QBarSet*) { Hovered(entered, bar); });
    // Starts in the empty state: no bars, an axis from 0 to 1 and the "no launch with a date"
    // title.
    Showcounts({});
}

void Launchchart::Showcounts(std::vector<Yearcount> counts)
{
    bars_ = Chartbars(std::move(counts));
    // The old hovered index could point past the new bars, so it is cleared with them.
    hovered_ = -1;
    QList<qreal> successes;
    QList<qreal> failures;
    QStringList years;
    std::size_t highest = 0;
    for (const Yearcount& bar : bars_) {
        successes << static_cast<qreal>(bar.successes);
        failures << static_cast<qreal>(bar.failures);
        years << QString::number(bar.year);
        highest = std::max(highest, bar.launches());
    }
    // Both bar sets are emptied completely before the new values go in, so no value from the
    // previous counts remains.
    successes_->remove(0, successes_->count());
    failures_->remove(0, failures_->count());
    successes_->append(successes);
    failures_->append(failures);
    // Removes every old year label by its text before the labels of the new bars are added.
    for (const QString& label : years_->categoriesLabels()) {
        years_->remove(label);
    }
    const int step = Labelstep(bars_);
    for (std::size_t bar = 0; bar < bars_.size(); ++bar) {
        // Only years divisible by the step get a label; with step 10, 1960 and 1970 are labelled
        // at their bar positions. When the bars are not contiguous, only the years present that
        // divide evenly get one.
        if (bars_[bar].year % step == 0) {
            years_->append(QString::number(bars_[bar].year), static_cast<qreal>(bar));
        }
    }
    // From -0.5 to size - 0.5, so bar i is centred on i. With no bars the range is -0.5 to 0.5.
    years_->setRange(-0.5, std::max<qreal>(0.5, static_cast<qreal>(bars_.size()) - 0.5));
    const Countticks ticks = Countaxisticks(highest);
    launches_->setTickInterval(ticks.step);
    launches_->setRange(0, ticks.top);
    chart()->setTitle(bars_.empty() ? QStringLiteral("Launches per year: no launch with a date")
                                    : QStringLiteral("Launches per year"));
}

void Launchchart::Hovered(bool entered, int bar)
{
    // Leaving a bar, or an index outside bars_, clears hovered_ and hides any tip, so Showbartip
    // is only reached with a valid index.
    if (!entered || bar < 0 || static_cast<std::size_t>(bar) >= bars_.size()) {
        hovered_ = -1;
        QToolTip::hideText();
        return;
    }
    hovered_ = bar;
    Showbartip(QCursor::pos());
}

void Launchchart::Showbartip(const QPoint& globalpos)
{
    // The text is that of the hovered bar, e.g. "1961: 3 launches, 2 successes, 1 failure", and it
    // stays up to Tipmilliseconds (60 s).
    QToolTip::showText(globalpos, Yearcounttext(bars_[static_cast<std::size_t>(hovered_)]), this, QRect(),
                       Tipmilliseconds);
}

bool Launchchart::viewportEvent(QEvent* event)
{
    // The scene would answer the tooltip request with the tooltip of no item and hide the bar's.
    if (event->type() == QEvent::ToolTip && hovered_ >= 0 && static_cast<std::size_t>(hovered_) < bars_.size()) {
        Showbartip(static_cast<QHelpEvent*>(event)->globalPos());
        // The event is taken here, so the scene does not handle it.
        return true;
    }
    return QChartView::viewportEvent(event);
}

QByteArray Launchchart::Png()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // grab() renders the widget at its current size; the PNG goes into the in-memory buffer, and a
    // failed encoding throws.
    if (!grab().save(&buffer, "PNG")) {
        throw std::runtime_error("the chart could not be made into a PNG image");
    }
    return bytes;
}

QByteArray Launchchart::Svg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // The size and the view box are both the widget's own, so the rendered coordinates map one to
    // one into the SVG.
    generator.setSize(size());
    generator.setViewBox(rect());
    generator.setTitle(chart()->title());
    QPainter painter;
    if (!painter.begin(&generator)) {
        throw std::runtime_error("the chart could not be made into an SVG image");
    }
    // Rendering happens only after begin() succeeded. end() finishes the output into `bytes`
    // before they are returned.
    render(&painter);
    painter.end();
    return bytes;
}

void Launchchart::Save(const QString& filename)
{
    // The suffix is lowered, so "Chart.PNG" is written as PNG. Any other suffix throws before
    // anything is rendered or written.
    const QString suffix = QFileInfo(filename).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg")) {
        throw std::runtime_error("Cannot save the chart as " + filename.toStdString() +
                                 ": the name must end in .png or .svg");
    }
    const QByteArray bytes = suffix == QStringLiteral("svg") ? Svg() : Png();
    // encodeName gives the name as the platform's local 8-bit file name bytes.
    Writefileatomically(QFile::encodeName(filename).toStdString(),
                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace skyledger
