#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "find/LinkBox.h"

class CaseBook;
class QLabel;
class QPushButton;

// The 案件 tab's line for what the watches marked: the new copies and the cases due to be
// filed again, a button to show each, one that hands them to the link box by the
// hand-over's rules (a person still starts the run), and 标为已看.
class WatchMarksBar : public QWidget {
    Q_OBJECT
public:
    using OfferLinks = std::function<std::vector<std::size_t>(const std::vector<OfferedLink>& links)>;
    WatchMarksBar(CaseBook& book, OfferLinks offer, QWidget* parent = nullptr);

    void Refresh();
    // The table shows the cases of this mark (0: any): the button of that mark reads so.
    void ShowingMark(int mark);
    // Offers the marked cases' links; how many the box took.
    int HandOver();
    // The new cases have been looked at.
    void Seen();
    QString StatusText() const;

signals:
    void showMarked(int mark);

private:
    CaseBook& book_;
    OfferLinks offer_;
    QLabel* counts_ = nullptr;
    QPushButton* showNew_ = nullptr;
    QPushButton* showDue_ = nullptr;
    QPushButton* handOver_ = nullptr;
    QPushButton* seen_ = nullptr;
    QLabel* status_ = nullptr;
    int showing_ = 0;
};
