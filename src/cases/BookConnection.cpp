#include "cases/BookConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
const QString Driver = QStringLiteral("QSQLITE");
// SQLite's primary result codes.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteIoError = 10;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteFull = 13;
constexpr int SqliteCannotOpen = 14;
constexpr int SqliteNotADatabase = 26;
} // namespace

bool IsCorruptionError(const QSqlError& error)
{
    bool number = false;
    // The driver gives the extended code where SQLite has one: its low byte is the primary.
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    if (number)
        return code == SqliteCorrupt || code == SqliteNotADatabase;
    const QString text = error.databaseText();
    return text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("not a database"));
}

QString BookErrorText(const QSqlError& error)
{
    const QString words = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    const char* meaning = !number ? nullptr
                          : code == SqliteBusy || code == SqliteLocked ? "文件正被别的程序使用"
                          : code == SqliteFull                         ? "磁盘已满"
                          : code == SqliteIoError                      ? "读写文件出错"
                          : code == SqliteReadOnly                     ? "文件不能写入"
                          : code == SqliteCannotOpen                   ? "文件打不开"
                          : code == SqliteCorrupt || code == SqliteNotADatabase ? "文件损坏"
                                                                       : nullptr;
    return meaning ? QString::fromUtf8(meaning) + QStringLiteral("（") + words + QStringLiteral("）") : words;
}

bool BookDriverAvailable()
{
    return QSqlDatabase::isDriverAvailable(Driver);
}

BookConnection::BookConnection(const QString& path, bool readOnly, int busyTimeoutMs)
    : name_(QStringLiteral("cases-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!BookDriverAvailable()) {
        problem_ = QStringLiteral("没有 SQLite 驱动（QSQLITE）");
        return;
    }
    db_ = QSqlDatabase::addDatabase(Driver, name_);
    db_.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db_.setConnectOptions(options);
    if (!db_.open()) {
        error_ = db_.lastError();
        problem_ = error_.text();
        return;
    }
    // Committed transactions survive a killed process: WAL, synced at checkpoints.
    // (FULL would also sync every commit against a power cut, at a disk flush per event.)
    QSqlQuery(db_).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Reads through a memory map: the tab's queries look up rows all over the file.
    QSqlQuery(db_).exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
}

BookConnection::~BookConnection()
{
    if (db_.isValid())
        db_.close();
    db_ = QSqlDatabase();
    if (!name_.isEmpty() && QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}
