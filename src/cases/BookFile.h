#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "cases/BookConnection.h"

// Opening the book's file for the program: an existing book is upgraded to this
// version, a file that is corrupt or not a book is set aside (with its -wal and -shm)
// as <name>.bad-YYYYMMDD-HHMMSS and a new book made in its place.
struct BookOpening {
    enum class State {
        Opened,      // an existing book
        Made,        // a new book: nothing in it yet
        Unavailable, // no book this time: problem says why (the log said so)
    };
    State state = State::Unavailable;
    std::unique_ptr<BookConnection> connection; // open unless Unavailable
    QString problem;
    QString setAside; // where a bad file went, when one did
};

// `log` receives the program's log lines about it (the reason a file was set aside).
// `now` names the set-aside file.
BookOpening OpenBookFile(const QString& path, const std::function<void(const std::string&)>& log,
                         const QDateTime& now = QDateTime::currentDateTime());
