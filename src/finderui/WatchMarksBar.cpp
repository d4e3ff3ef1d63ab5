#include "finderui/WatchMarksBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "base/TextCodec.h"
#include "cases/CaseBook.h"
#include "find/WatchFinds.h"

namespace {
QPushButton* Button(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    return button;
}
} // namespace

WatchMarksBar::WatchMarksBar(CaseBook& book, OfferLinks offer, QWidget* parent)
    : QWidget(parent), book_(book), offer_(std::move(offer))
{
    setAccessibleName(QStringLiteral("监控发现"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    counts_ = new QLabel(this);
    counts_->setAccessibleName(QStringLiteral("监控发现的案件"));
    showNew_ = Button(QStringLiteral("只看新发现"), this);
    showDue_ = Button(QStringLiteral("只看待再次投诉"), this);
    handOver_ = Button(QStringLiteral("新发现和待再次投诉加入投诉列表"), this);
    seen_ = Button(QStringLiteral("标为已看"), this);
    status_ = new QLabel(this);
    status_->setAccessibleName(QStringLiteral("监控发现提示"));
    row->addWidget(counts_);
    row->addWidget(showNew_);
    row->addWidget(showDue_);
    row->addWidget(handOver_);
    row->addWidget(seen_);
    row->addWidget(status_, 1);
    connect(showNew_, &QPushButton::clicked, this,
            [this] { emit showMarked(showing_ == int(CaseMark::New) ? 0 : int(CaseMark::New)); });
    connect(showDue_, &QPushButton::clicked, this,
            [this] { emit showMarked(showing_ == int(CaseMark::DueRefile) ? 0 : int(CaseMark::DueRefile)); });
    connect(handOver_, &QPushButton::clicked, this, [this] { HandOver(); });
    connect(seen_, &QPushButton::clicked, this, [this] { Seen(); });
    connect(&book_, &CaseBook::changed, this, [this] { Refresh(); });
    Refresh();
}

void WatchMarksBar::Refresh()
{
    const int fresh = book_.Watches().MarkedCount(CaseMark::New);
    const int due = book_.Watches().MarkedCount(CaseMark::DueRefile);
    counts_->setText(QStringLiteral("监控：新发现 %1 个 · 待再次投诉 %2 个").arg(fresh).arg(due));
    showNew_->setEnabled(fresh > 0 || showing_ == int(CaseMark::New));
    showDue_->setEnabled(due > 0 || showing_ == int(CaseMark::DueRefile));
    handOver_->setEnabled(fresh + due > 0);
    seen_->setEnabled(fresh > 0);
    setVisible(fresh + due > 0 || showing_ != 0 || !status_->text().isEmpty());
}

void WatchMarksBar::ShowingMark(int mark)
{
    showing_ = mark;
    showNew_->setText(mark == int(CaseMark::New) ? QStringLiteral("显示全部案件") : QStringLiteral("只看新发现"));
    showDue_->setText(mark == int(CaseMark::DueRefile) ? QStringLiteral("显示全部案件") : QStringLiteral("只看待再次投诉"));
    showNew_->setAccessibleName(showNew_->text());
    showDue_->setAccessibleName(showDue_->text());
    Refresh();
}

int WatchMarksBar::HandOver()
{
    std::vector<std::string> items = book_.Watches().Marked(CaseMark::New);
    const std::vector<std::string> due = book_.Watches().Marked(CaseMark::DueRefile);
    items.insert(items.end(), due.begin(), due.end());
    std::vector<std::string> refused;
    const std::vector<OfferedLink> links = MarkedCasesToHandOver(book_, items, book_.DataDirectory(), &refused);
    const std::vector<std::size_t> added = offer_ ? offer_(links) : std::vector<std::size_t>{};
    // What the box took, or held already, has been dealt with; the refused keep their mark.
    std::vector<std::string> done;
    for (const OfferedLink& link : links)
        done.push_back(link.itemNumber);
    book_.Watches().Mark(done, CaseMark::None);
    QString line = QStringLiteral("已加入投诉列表：%1 个链接").arg(added.size());
    if (links.size() > added.size())
        line += QStringLiteral("，%1 个已经在列表里").arg(links.size() - added.size());
    if (!refused.empty())
        line += QStringLiteral("；没有加入 %1 个：").arg(refused.size()) + ToQt(refused.front()) +
                (refused.size() > 1 ? QStringLiteral(" 等") : QString());
    status_->setText(line);
    status_->setToolTip(line);
    Refresh();
    return int(added.size());
}

void WatchMarksBar::Seen()
{
    book_.Watches().ClearMark(CaseMark::New);
    status_->setText(QStringLiteral("新发现已标为已看"));
    Refresh();
}

QString WatchMarksBar::StatusText() const
{
    return status_->text();
}
