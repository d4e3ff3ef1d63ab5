#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cases/CaseEvents.h"
#include "cases/CaseQueries.h"
#include "cases/ShopsFile.h"
#include "cases/WatchList.h"

class BookConnection;
struct BookOpening;
class CaseWriter;
class QThread;

// A shop the seller named: allowed to use the pictures, or the seller's own. Either
// way its copies are never offered for a complaint, and its open cases are 授权.
struct AuthorisedShop {
    std::string key;   // ShopKeyOf(given)
    std::string given; // the link or id as the seller gave it
    std::string name;
    QDateTime added;
    ShopKind kind = ShopKind::Authorised;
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
    // reads them in. Only corruption sets a book aside: a book that cannot be opened or
    // written now (busy, locked by another program, an I/O error, a full disk) is left
    // as it is, Unreachable() says why, events wait in memory, and the book tries again
    // by itself. False when there is no book this time (no SQLite driver, a book of a
    // newer program): the writers then write nothing and the queries answer nothing.
    bool Open(const QString& dataDirectory);
    bool IsOpen() const { return connection_ != nullptr; }
    QString Path() const { return path_; }
    QString DataDirectory() const { return dataDirectory_; }
    bool Busy() const { return worker_ != nullptr; }
    // Why the book cannot be opened or written just now; empty when it can.
    QString Unreachable() const { return unreachable_; }
    // How many events wait in memory for the book.
    std::size_t Waiting() const { return waiting_.Size() + waitingEvidence_.size(); }
    // Tries the book again at once (it also does so by itself, less and less often).
    void TryAgain();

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
    // False with the reason in problem when the text is no shop link or id. Every change
    // of the shops is also written to the shops file beside the book (ShopsFile.h); when
    // the book opens, that file, when there is one, is the list the book takes: a book
    // made anew takes its shops back from it, and a seller's edits count (a file with
    // lines that are no shop only adds and renames, it removes nothing).
    bool AddAuthorisedShop(const std::string& linkOrId, const std::string& name, QString* problem = nullptr,
                           const QDateTime& when = QDateTime::currentDateTime());
    // The same for either kind; a shop that is there takes the new kind and name.
    bool AddShop(const std::string& linkOrId, const std::string& name, ShopKind kind, QString* problem = nullptr,
                 const QDateTime& when = QDateTime::currentDateTime());
    // Removes the shop of this key, of either kind; its cases take their events' status again.
    bool RemoveShop(const std::string& key);
    bool RemoveAuthorisedShop(const std::string& key) { return RemoveShop(key); }
    // Every shop of both kinds, oldest first; and those of one kind.
    std::vector<AuthorisedShop> Shops() const;
    std::vector<AuthorisedShop> AuthorisedShops() const;
    std::vector<AuthorisedShop> OwnShops() const;
    // Whether a shop as a page shows it is authorised (by its id's key or its link's).
    bool IsAuthorised(const ShopRef& shop) const;
    // Whether a shop as a page shows it is one of the seller's own (我的店铺).
    bool IsOwnShop(const ShopRef& shop) const;
    // Marks a shop as a page shows it (its id, else its link; the name as shown) as the
    // seller's own, or no longer: `own` false removes it when it is marked own and
    // leaves an authorised one alone. False when the shop has neither id nor link, or
    // the book could not be written.
    bool SetOwnShop(const ShopRef& shop, bool own, QString* problem = nullptr,
                    const QDateTime& when = QDateTime::currentDateTime());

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
    // How far the import of the existing files has come (files read, files in all); sent
    // from the import's thread.
    void importProgress(int done, int total);
    // Unreachable() changed: the book could not be written, or can be again.
    void reachabilityChanged();

private:
    // Opens the file (again); false when there is no book this time.
    bool OpenFile();
    // Takes the opened file; false when there is none.
    bool Adopt(BookOpening opening);
    // Keeps events for later, since the book could not take them for this reason.
    void Hold(const EventBatch& batch);
    void HeldBecause(const QString& problem, bool corrupt);
    // Writes what waited; true when nothing waits any more.
    bool Flush();
    void Reachable();
    void Close();
    // Checks the pages (`check`) and imports (when the book lacks its import) on a thread.
    void StartWorker(bool check);
    WriteCounts Written(const WriteCounts& counts);
    bool HasShop(const ShopRef& shop, ShopKind kind) const;
    // The book's shops made those of the shops file; the file written when there is none.
    void TakeShopsFile();
    void SaveShopsFile();
    std::vector<AuthorisedShop> ShopsOf(const QString& where) const;

    Log log_;
    QString dataDirectory_, path_;
    std::unique_ptr<BookConnection> connection_;
    std::unique_ptr<CaseWriter> writer_;
    std::unique_ptr<CaseQueries> queries_;
    std::unique_ptr<WatchList> watches_;
    QThread* worker_ = nullptr;
    bool writeFailureLogged_ = false;
    QString unreachable_;
    EventBatch waiting_;
    std::vector<std::pair<std::string, QString>> waitingEvidence_; // item, file
    QTimer retry_;
    int retryMs_ = 0;
};
