#include "cases/BookConnection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
const QString Driver = QStringLiteral("QSQLITE");
// How long a write waits for another connection's transaction (the import's) to end.
constexpr int BusyTimeoutMs = 10000;
} // namespace

bool BookDriverAvailable()
{
    return QSqlDatabase::isDriverAvailable(Driver);
}

BookConnection::BookConnection(const QString& path, bool readOnly)
    : name_(QStringLiteral("cases-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!BookDriverAvailable()) {
        problem_ = QStringLiteral("没有 SQLite 驱动（QSQLITE）");
        return;
    }
    db_ = QSqlDatabase::addDatabase(Driver, name_);
    db_.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db_.setConnectOptions(options);
    if (!db_.open()) {
        problem_ = db_.lastError().text();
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
