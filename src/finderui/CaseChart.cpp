/*
 * Draws case counts per status over time, one line series per status, against a category time axis
 * and an integer count axis. Show expands the book's change days into one row of counts per
 * calendar day, from the earliest day to today, carrying the last known counts forward. It then
 * refills every series, rebuilds the date labels and sets both ranges. counts_ and first_ keep
 * that expansion so that DayText can answer the hover tooltips, which map a point's x back to its
 * day.
 */
#include "finderui/CaseChart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QLineSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>

namespace {

// Dates labelled on the time axis at most: each needs about 80 px.
constexpr int MostLabels = 7;
// X values are milliseconds since the epoch at a day's start, so neighbouring days lie about this
// far apart.
constexpr double DayMs = 24.0 * 3600 * 1000;

double X(const QDate& day)
{
    return double(day.startOfDay().toMSecsSinceEpoch());
}

} // namespace

CaseChart::CaseChart(QWidget* parent) : QChartView(parent)
{
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    time_ = new QCategoryAxis(chart);
    time_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    count_ = new QValueAxis(chart);
    count_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(count_, Qt::AlignLeft);
    for (int s = 0; s < CaseStatusCount; ++s) {
        auto* line = new QLineSeries(chart);
        line->setName(QString::fromUtf8(CaseStatusText(static_cast<CaseStatus>(s))));
        // A day is a point of its own, so one day of data shows.
        line->setPointsVisible(true);
        line->setMarkerSize(7);
        chart->addSeries(line);
        line->attachAxis(time_);
        line->attachAxis(count_);
        connect(line, &QLineSeries::hovered, this, [this](const QPointF& point, bool on) {
            if (!on) {
                QToolTip::hideText();
                return;
            }
            // Half a day is added before taking the date, so a point at a day's start maps to that
            // day and not to the one before.
            const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(point.x() + DayMs / 2)).date();
            QToolTip::showText(QCursor::pos(), DayText(day), this);
        });
        lines_[std::size_t(s)] = line;
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setAccessibleName(QStringLiteral("案件数量变化"));
}

void CaseChart::Show(const std::vector<StatusDay>& days, const QDate& today)
{
    counts_.clear();
    // The span runs from the earlier of the first change and today to the later of the last change
    // and today; with no days it is today alone.
    first_ = days.empty() ? today : std::min(days.front().day, today);
    const QDate last = days.empty() ? today : std::max(days.back().day, today);
    std::array<int, CaseStatusCount> carried{};
    std::size_t next = 0;
    for (QDate day = first_; day <= last; day = day.addDays(1)) {
        // days is read in order, so each calendar day takes the counts of the last change on or
        // before it; days before the first change show zeros.
        while (next < days.size() && days[next].day <= day)
            carried = days[next++].cases;
        counts_.push_back(carried);
    }
    std::array<QList<QPointF>, CaseStatusCount> points;
    int most = 0;
    for (std::size_t d = 0; d < counts_.size(); ++d)
        for (std::size_t s = 0; s < points.size(); ++s) {
            points[s].append(QPointF(X(first_.addDays(qint64(d))), counts_[d][s]));
            most = std::max(most, counts_[d][s]);
        }
    for (std::size_t s = 0; s < points.size(); ++s)
        lines_[s]->replace(points[s]);

    // The labelled dates: every day of a short span, else every week or month start.
    for (const QString& label : time_->categoriesLabels())
        time_->remove(label);
    // Old labels are removed first, so a new Show never leaves labels from an earlier span.
    const qint64 span = first_.daysTo(last) + 1;
    std::vector<QDate> labelled;
    if (span <= MostLabels) {
        for (QDate day = first_; day <= last; day = day.addDays(1))
            labelled.push_back(day);
    } else if (span <= 7 * MostLabels) {
        // Example: a 20-day span gives a step of (20 + 6) / 7 = 3 days, so the first day and every
        // third day after it are labelled.
        const qint64 step = (span + MostLabels - 1) / MostLabels;
        for (QDate day = first_; day <= last; day = day.addDays(step))
            labelled.push_back(day);
    } else {
        // Example: a 400-day span gives (13 + 6) / 7 = 2, so every second month start is labelled.
        const int months = int((span / 30 + MostLabels - 1) / MostLabels);
        QDate month(first_.year(), first_.month(), 1);
        // A span that starts mid-month labels the next month's first day, so no label lies left of
        // the first point.
        if (month < first_)
            month = month.addMonths(1);
        for (; month <= last; month = month.addMonths(std::max(1, months)))
            labelled.push_back(month);
    }
    const QString format = span > 7 * MostLabels ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd");
    for (const QDate& day : labelled)
        time_->append(day.toString(format), X(day));
    // Half a day either side: the first and the last point are not on the frame.
    time_->setRange(X(first_) - DayMs / 2, X(last) + DayMs / 2);
    time_->setStartValue(X(first_) - DayMs / 2);

    // Whole cases only: a tick every so many, never between two counts.
    const int top = std::max(most, 1);
    // Example: a highest count of 12 gives a step of 3 and a range of 0 to 12; a highest of 0
    // gives step 1 and a range of 0 to 1.
    const int step = std::max(1, (top + 4) / 5);
    count_->setTickType(QValueAxis::TicksDynamic);
    count_->setTickAnchor(0);
    count_->setTickInterval(step);
    count_->setRange(0, (top + step - 1) / step * step);
}

QList<QPointF> CaseChart::Points(CaseStatus status) const
{
    return lines_[static_cast<std::size_t>(status)]->points();
}

QStringList CaseChart::DateLabels() const
{
    return time_->categoriesLabels();
}

QString CaseChart::DayText(const QDate& day) const
{
    const qint64 d = first_.daysTo(day);
    // Days outside the shown span give an empty text.
    if (d < 0 || d >= qint64(counts_.size()))
        return {};
    QString text = day.toString(QStringLiteral("yyyy-MM-dd"));
    for (int s = 0; s < CaseStatusCount; ++s)
        text += QStringLiteral("\n%1：%2").arg(QString::fromUtf8(CaseStatusText(static_cast<CaseStatus>(s)))).arg(counts_[std::size_t(d)][std::size_t(s)]);
    return text;
}
