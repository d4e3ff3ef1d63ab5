#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "cases/BookConnection.h"

// Opening the book's file for the program: an existing book is upgraded to this
// version, a file that is corrupt or not a book is set aside (with its -wal and -shm)
// as <name>.bad-YYYYMMDD-HHMMSS and a new book made in its place. What opening looks
// at is the file's header and schema, quickly; the pages of a book that opened are
// checked apart (CheckBookPages), which takes a while on a large book.
struct BookOpening {
    enum class State {
        Opened,      // an existing book
        Made,        // a new book: nothing in it yet
        Unavailable, // no book this time: problem says why (the log said so)
        Unreachable, // sound as far as known, but not to be opened now (busy, locked, an
                     // I/O error, a full disk): left as it is; problem says why
    };
    State state = State::Unavailable;
    std::unique_ptr<BookConnection> connection; // open when Opened or Made
    QString problem;
    QString setAside; // where a bad file went, when one did
};

using BookLog = std::function<void(const std::string& line)>;

// `log` receives the program's log lines about it (the reason a file was set aside).
// `now` names the set-aside file.
BookOpening OpenBookFile(const QString& path, const BookLog& log, const QDateTime& now = QDateTime::currentDateTime());

// What the check of a book's pages found.
struct PagesCheck {
    QString corrupt;    // why the pages are not sound; empty when they are, or unknown
    QString unreadable; // why they could not be checked this time (busy, locked, I/O)
};
// Every page of the book (PRAGMA quick_check). On a read-only connection of its own, so
// any thread may ask while the book is in use.
PagesCheck CheckBookPages(const QString& path);

// Sets the file aside as a corrupt book (or, `foreign`, not a book at all), with its
// -wal and -shm, and logs it. The name it was given, or empty when it could not be moved.
QString SetAsideBook(const QString& path, bool foreign, const BookLog& log,
                     const QDateTime& now = QDateTime::currentDateTime());
