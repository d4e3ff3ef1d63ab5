#pragma once

#include <QChartView>
#include <QDate>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <array>
#include <vector>

#include "cases/CaseQueries.h"

class QCategoryAxis;
class QLineSeries;
class QValueAxis;

// Cases per status over time, drawn by Qt Charts: one line per status with a point for
// every day, each labelled date once on the axis (every day for a short span, weeks or
// months for a long one), the counts of a day shown when the pointer is on its point.
class CaseChart : public QChartView {
public:
    explicit CaseChart(QWidget* parent = nullptr);

    // Shows the book's days, each day from the first to `today` (a day without a change
    // carries the one before).
    void Show(const std::vector<StatusDay>& days, const QDate& today);
    // The points of a status's line (x: the day's start, ms since the epoch), as drawn.
    QList<QPointF> Points(CaseStatus status) const;
    // The dates on the time axis, left to right.
    QStringList DateLabels() const;
    // What the pointer on a day's point shows: the date and each status's count.
    QString DayText(const QDate& day) const;

private:
    std::array<QLineSeries*, CaseStatusCount> lines_{};
    QCategoryAxis* time_ = nullptr;
    QValueAxis* count_ = nullptr;
    QDate first_;
    std::vector<std::array<int, CaseStatusCount>> counts_; // per day from first_
};
