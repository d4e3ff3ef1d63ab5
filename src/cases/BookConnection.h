#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// One connection to a book's file, for the thread that makes it (Qt SQL's rule: a
// connection is used on the thread it was made on). Closed and removed when it goes;
// whatever queries were made on it must be gone by then.
class BookConnection {
public:
    // Long enough for any of the import's transactions (it writes in lots).
    static constexpr int DefaultBusyTimeoutMs = 10000;
    // For the interface thread: a seller's SQLite browser may hold the book for minutes,
    // and what could not be written waits in memory instead.
    static constexpr int InterfaceBusyTimeoutMs = 1000;

    // A statement waits up to `busyTimeoutMs` for another connection's transaction to end.
    explicit BookConnection(const QString& path, bool readOnly = false, int busyTimeoutMs = DefaultBusyTimeoutMs);
    ~BookConnection();
    BookConnection(const BookConnection&) = delete;
    BookConnection& operator=(const BookConnection&) = delete;

    bool IsOpen() const { return db_.isOpen(); }
    QSqlDatabase& Database() { return db_; }
    QString Problem() const { return problem_; }
    // The driver's error when the file did not open.
    QSqlError Error() const { return error_; }

private:
    QString name_;
    QSqlDatabase db_;
    QString problem_;
    QSqlError error_;
};

// Whether Qt's SQLite driver is installed (Debian: libqt6sql6-sqlite).
bool BookDriverAvailable();

// Whether SQLite's error says the file itself is bad (corrupt, or not a database): the
// only errors that make a book be set aside. Busy, locked, I/O errors and a full disk
// pass.
bool IsCorruptionError(const QSqlError& error);
// The error as the seller is told it: what it means for them, then SQLite's own words.
QString BookErrorText(const QSqlError& error);
