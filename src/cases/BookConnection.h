#pragma once

#include <QSqlDatabase>
#include <QString>

// One connection to a book's file, for the thread that makes it (Qt SQL's rule: a
// connection is used on the thread it was made on). Closed and removed when it goes;
// whatever queries were made on it must be gone by then.
class BookConnection {
public:
    explicit BookConnection(const QString& path, bool readOnly = false);
    ~BookConnection();
    BookConnection(const BookConnection&) = delete;
    BookConnection& operator=(const BookConnection&) = delete;

    bool IsOpen() const { return db_.isOpen(); }
    QSqlDatabase& Database() { return db_; }
    QString Problem() const { return problem_; }

private:
    QString name_;
    QSqlDatabase db_;
    QString problem_;
};

// Whether Qt's SQLite driver is installed (Debian: libqt6sql6-sqlite).
bool BookDriverAvailable();
