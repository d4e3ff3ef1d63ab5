#include "finderui/WorkLine.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>

WorkLine::WorkLine(QWidget* parent)
{
    bar_ = new QProgressBar(parent);
    bar_->setAccessibleName(QStringLiteral("进度"));
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setFormat(QString());
    bar_->setTextVisible(true);
    status_ = new QLabel(parent);
    status_->setAccessibleName(QStringLiteral("状态"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void WorkLine::Status(const QString& line)
{
    if (!status_)
        return;
    status_->setText(line);
    status_->setToolTip(line);
}

QString WorkLine::StatusText() const
{
    return status_ ? status_->text() : QString();
}

void WorkLine::Begin(const QString& label, int total)
{
    progress_.Begin(label, total);
    Update(0, total);
}

void WorkLine::Update(int done, int total)
{
    progress_.Update(done, total);
    Show(progress_.Done(), progress_.Total(), progress_.Text());
}

void WorkLine::Show(int done, int total, const QString& text)
{
    if (!bar_)
        return;
    bar_->setRange(0, std::max(1, total));
    bar_->setValue(std::min(done, std::max(1, total)));
    bar_->setFormat(text);
    bar_->setToolTip(text);
}

void WorkLine::Ended()
{
    progress_ = {};
}

QString WorkLine::ProgressText() const
{
    return bar_ ? bar_->format() : QString();
}
