#include "base/DailyLogFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// The day a file holds, or an invalid date for a name this class does not write.
QDate DayOfName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\.log$"));
    if (!pattern.match(name).hasMatch())
        return {};
    return QDate::fromString(name.left(10), DayFormat);
}

// The log lines are the program's own texts; inside a file every line ends in LF.
QByteArray LineBytes(const std::string& line, const QDateTime& at)
{
    QByteArray bytes = at.toString(QStringLiteral("HH:mm:ss ")).toUtf8();
    bytes.reserve(bytes.size() + static_cast<qsizetype>(line.size()) + 1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r') {
            if (i + 1 < line.size() && line[i + 1] == '\n')
                continue;
            bytes += '\n';
        } else {
            bytes += line[i];
        }
    }
    bytes += '\n';
    return bytes;
}

} // namespace

DailyLogFile::DailyLogFile(QString folder) : folder_(std::move(folder)) {}

QString DailyLogFile::PathFor(QDate day) const
{
    return folder_ + QLatin1Char('/') + day.toString(DayFormat) + QStringLiteral(".log");
}

void DailyLogFile::Write(const std::string& line)
{
    Write(line, QDateTime::currentDateTime());
}

void DailyLogFile::Write(const std::string& line, const QDateTime& at)
{
    if (at.date() != openDay_ && !OpenFor(at.date()))
        return;
    if (!file_.IsOpen())
        return;
    if (!file_.Append(LineBytes(line, at)))
        WarnOnce(file_.Path() + QStringLiteral("（") + file_.Problem() + QStringLiteral("）"));
}

bool DailyLogFile::OpenFor(QDate day)
{
    file_.Close();
    openDay_ = day;
    const QString path = PathFor(day);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The links and paths of the log are nobody else's business: the folder is the user's alone.
    if (!QDir(folder_).exists() && !(QDir().mkpath(QFileInfo(folder_).path()) && QDir().mkdir(folder_, ownerOnly))) {
        WarnOnce(folder_ + QStringLiteral("（不能建立文件夹）"));
        return false;
    }
    // Only a regular file is kept, and a FIFO of that name never holds the program.
    if (!file_.Open(path, LineAppender::Mode::Append, 0600)) {
        WarnOnce(path + QStringLiteral("（") + file_.Problem() + QStringLiteral("）"));
        return false;
    }
    return true;
}

void DailyLogFile::WarnOnce(const QString& problem)
{
    if (warned_)
        return;
    warned_ = true;
    qWarning().noquote() << QStringLiteral("日志文件不能写入：") + problem;
}

int DailyLogFile::RemoveOldFiles(QDate today, int keepDays) const
{
    const QDate oldestKept = today.addDays(-keepDays);
    int removed = 0;
    const QDir folder(folder_);
    for (const QString& name : folder.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        const QDate day = DayOfName(name);
        if (day.isValid() && day < oldestKept && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}
