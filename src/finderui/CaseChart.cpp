#include "finderui/CaseChart.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

CaseChart::CaseChart(QWidget* parent) : QChartView(parent)
{
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    time_ = new QDateTimeAxis(chart);
    time_->setFormat(QStringLiteral("yyyy-MM-dd"));
    time_->setTickCount(5);
    count_ = new QValueAxis(chart);
    count_->setLabelFormat(QStringLiteral("%d"));
    chart->addAxis(time_, Qt::AlignBottom);
    chart->addAxis(count_, Qt::AlignLeft);
    for (int s = 0; s < CaseStatusCount; ++s) {
        auto* line = new QLineSeries(chart);
        line->setName(QString::fromUtf8(CaseStatusText(static_cast<CaseStatus>(s))));
        chart->addSeries(line);
        line->attachAxis(time_);
        line->attachAxis(count_);
        lines_[std::size_t(s)] = line;
    }
    setChart(chart);
    setRenderHint(QPainter::Antialiasing);
    setAccessibleName(QStringLiteral("案件数量变化"));
}

void CaseChart::Show(const std::vector<StatusDay>& days, const QDate& today)
{
    std::array<QList<QPointF>, CaseStatusCount> points;
    int most = 0;
    auto add = [&](const QDate& day, const std::array<int, CaseStatusCount>& cases) {
        const double x = static_cast<double>(day.startOfDay().toMSecsSinceEpoch());
        for (std::size_t s = 0; s < cases.size(); ++s) {
            points[s].append(QPointF(x, cases[s]));
            most = std::max(most, cases[s]);
        }
    };
    for (const StatusDay& day : days)
        add(day.day, day.cases);
    if (!days.empty() && days.back().day < today)
        add(today, days.back().cases);
    for (std::size_t s = 0; s < points.size(); ++s)
        lines_[s]->replace(points[s]);
    const QDate first = days.empty() ? today.addDays(-30) : days.front().day;
    time_->setRange(first.startOfDay(), std::max(today, first.addDays(1)).startOfDay());
    // Whole cases only: a tick every so many, never between two counts.
    const int top = std::max(most, 1);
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
