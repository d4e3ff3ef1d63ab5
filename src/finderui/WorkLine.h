#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "finderui/WorkProgress.h"

class QLabel;
class QProgressBar;

// A tab's own progress bar and status line: each tab of the finder keeps what it last
// said, so one tab's work never shows on another. The status wraps, and its tooltip
// holds the whole text should the seller narrow the window below it.
class WorkLine {
public:
    // Makes the bar and the label, parented to `parent`; the caller places them.
    explicit WorkLine(QWidget* parent);

    QProgressBar* Bar() const { return bar_; }
    QLabel* Label() const { return status_; }

    void Status(const QString& line);
    QString StatusText() const;
    // A new piece of long work with a count: the bar counts it with the time left.
    void Begin(const QString& label, int total);
    void Update(int done, int total);
    // A count without a time left (pages and pictures of a keyword search).
    void Show(int done, int total, const QString& text);
    // The work has ended: its last count stays on the bar, without a time left.
    void Ended();
    QString ProgressText() const;

private:
    QPointer<QProgressBar> bar_;
    QPointer<QLabel> status_;
    WorkProgress progress_;
};
