#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cases/CaseEvents.h"
#include "cases/CaseQueries.h"
#include "cases/WatchList.h"

class BookConnection;
struct BookOpening;
class CaseWriter;
class QThread;

// A shop the seller allowed to use the pictures.
struct AuthorisedShop {
    std::string key;   // ShopKeyOf(given)
    std::string given; // the link or id as the seller gave it
    std::string name;
    QDateTime added;
};

// The case book: every copy the seller found, filed and re-checked, in
// <data directory>/cases.sqlite (SQLite through Qt SQL, WAL). The program holds one, on
// the interface thread; every call is short (one transaction of a few statements),
// except that a new book reads the existing CSV files in on a thread of its own.
class CaseBook : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const std::string& line)>;

    // `log` receives the program's log lines (a file set aside, the import, a write
    // that failed).
    explicit CaseBook(Log log = {}, QObject* parent = nullptr);
    ~CaseBook() override;
    CaseBook(const CaseBook&) = delete;
    CaseBook& operator=(const CaseBook&) = delete;

    // Opens <dataDirectory>/cases.sqlite, making it when there is none. A file that is
    // corrupt or not a book is set aside as cases.sqlite.bad-YYYYMMDD-HHMMSS (with its
    // -wal and -shm) and a new one made; the log says so. Then, on a thread of its own
    // (Busy() holds until `ready`): the pages of an existing book are checked, and one
    // found corrupt is set aside and made anew the same way (what was written to it
    // meanwhile goes aside with it); a book whose import of the existing finds, reports
    // and re-checks has not been made (a new one, or one whose import was cut short)
    // reads them in. False when there is no book this time (no SQLite driver, a folder
    // that cannot be written, a book of a newer program): the writers then write
    // nothing and the queries answer nothing.
    bool Open(const QString& dataDirectory);
    bool IsOpen() const { return connection_ != nullptr; }
    QString Path() const { return path_; }
    QString DataDirectory() const { return dataDirectory_; }
    bool Busy() const { return worker_ != nullptr; }

    // The events, each written in one transaction. An event the book holds already
    // (the same item, kind, second, result and file) is not written again.
    WriteCounts Found(const FoundEvent& event);
    WriteCounts Filed(const FilingEvent& event);
    WriteCounts Rechecked(const RecheckEvent& event);
    // The item's evidence picture was saved; its case must exist (its find comes first).
    WriteCounts EvidenceSaved(const std::string& itemNumber, const QString& file);
    // Any number of events in one transaction.
    WriteCounts Write(const EventBatch& batch);

    // Authorised shops, given by a shop link or id (see ShopKeyOf). Adding one marks its
    // open cases 授权 (from now on in the chart); adding a shop that is there renames it.
    // False with the reason in problem when the text is no shop link or id.
    bool AddAuthorisedShop(const std::string& linkOrId, const std::string& name, QString* problem = nullptr,
                           const QDateTime& when = QDateTime::currentDateTime());
    // Removes the shop of this key; its cases take their events' status again.
    bool RemoveAuthorisedShop(const std::string& key);
    std::vector<AuthorisedShop> AuthorisedShops() const;
    // Whether a shop as a page shows it is authorised (by its id's key or its link's).
    bool IsAuthorised(const ShopRef& shop) const;

    // The read side, on the interface thread.
    const CaseQueries& Queries() const { return *queries_; }
    // The watches and the cases' marks; nothing while there is no book.
    WatchList& Watches() { return *watches_; }
    const WatchList& Watches() const { return *watches_; }

signals:
    // Events were written, shops changed, or the book was read in or made anew.
    void changed();
    // The check of the book's pages and its import are over.
    void ready();

private:
    // Takes the opened file; false when there is none.
    bool Adopt(BookOpening opening);
    void Close();
    // Checks the pages (`check`) and imports (when the book lacks its import) on a thread.
    void StartWorker(bool check);
    WriteCounts Written(const WriteCounts& counts);

    Log log_;
    QString dataDirectory_, path_;
    std::unique_ptr<BookConnection> connection_;
    std::unique_ptr<CaseWriter> writer_;
    std::unique_ptr<CaseQueries> queries_;
    std::unique_ptr<WatchList> watches_;
    QThread* worker_ = nullptr;
    bool writeFailureLogged_ = false;
};
