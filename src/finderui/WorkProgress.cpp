#include "finderui/WorkProgress.h"

#include <algorithm>

void WorkProgress::Begin(const QString& label, int total)
{
    label_ = label;
    done_ = 0;
    total_ = std::max(0, total);
    clock_.start();
}

void WorkProgress::Update(int done, int total)
{
    done_ = std::max(0, done);
    total_ = std::max(done_, total);
}

QString WorkProgress::Text() const
{
    return Text(label_, done_, total_, clock_.isValid() ? SecondsLeft(clock_.elapsed(), done_, total_) : std::nullopt);
}

std::optional<qint64> WorkProgress::SecondsLeft(qint64 elapsedMs, int done, int total)
{
    if (done <= 0 || total <= done)
        return std::nullopt;
    return (elapsedMs * (total - done) / done + 999) / 1000;
}

QString WorkProgress::Count(qint64 n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString WorkProgress::Duration(qint64 seconds)
{
    const qint64 s = std::max<qint64>(1, seconds);
    if (s < 60)
        return QStringLiteral("%1 秒").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 分钟").arg((s + 59) / 60);
    // Hours to the nearest whole one: "3 小时" reads better than "3.3 小时" at this distance.
    return QStringLiteral("%1 小时").arg((s + 1800) / 3600);
}

QString WorkProgress::TimeLeft(qint64 seconds)
{
    return QStringLiteral("约剩 ") + Duration(seconds);
}

QString WorkProgress::Text(const QString& label, int done, int total, std::optional<qint64> secondsLeft)
{
    QString text = label + QStringLiteral(" %1 / %2").arg(Count(done), Count(total));
    if (secondsLeft)
        text += QStringLiteral("，") + TimeLeft(*secondsLeft);
    return text;
}
