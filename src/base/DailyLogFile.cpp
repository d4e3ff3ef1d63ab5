#include "base/DailyLogFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (!file_.isOpen())
        return;
    const QByteArray bytes = LineBytes(line, at);
    if (file_.write(bytes) != bytes.size()) {
        WarnOnce(file_.fileName() + QStringLiteral("（") + file_.errorString() + QStringLiteral("）"));
        file_.close(); // the rest of the day goes nowhere rather than half-written
    }
}

bool DailyLogFile::OpenFor(QDate day)
{
    file_.close();
    openDay_ = day;
    const QString path = PathFor(day);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The links and paths of the log are nobody else's business: the folder is the user's alone.
    if (!QDir(folder_).exists() && !(QDir().mkpath(QFileInfo(folder_).path()) && QDir().mkdir(folder_, ownerOnly))) {
        WarnOnce(folder_ + QStringLiteral("（不能建立文件夹）"));
        return false;
    }
    // Non-blocking, so a FIFO of that name cannot hold the program; only a regular file is kept.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        WarnOnce(path + QStringLiteral("（") + qt_error_string(errno) + QStringLiteral("）"));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        WarnOnce(path + QStringLiteral("（不是普通文件）"));
        return false;
    }
    // Unbuffered: each line reaches the file as it is written.
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        WarnOnce(path + QStringLiteral("（") + file_.errorString() + QStringLiteral("）"));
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
