#pragma once

#include <QChartView>
#include <QList>
#include <QPointF>
#include <array>
#include <vector>

#include "cases/CaseQueries.h"

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

// Cases per status over time, one line per status, drawn by Qt Charts.
class CaseChart : public QChartView {
public:
    explicit CaseChart(QWidget* parent = nullptr);

    // Shows the book's days, the last one carried on to `today`.
    void Show(const std::vector<StatusDay>& days, const QDate& today);
    // The points of a status's line (x: ms since the epoch), as drawn.
    QList<QPointF> Points(CaseStatus status) const;

private:
    std::array<QLineSeries*, CaseStatusCount> lines_{};
    QDateTimeAxis* time_ = nullptr;
    QValueAxis* count_ = nullptr;
};
