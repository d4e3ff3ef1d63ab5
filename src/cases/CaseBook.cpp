/*
 * Keeps the case book's file open on the interface thread and sends every event and shop change
 * through its CaseWriter. When the file cannot be reached, events and evidence wait in memory in
 * the order they came, and a single-shot timer tries again at growing gaps until Flush has written
 * them. unreachable_ holds the reason and is empty while the book is writable or absent. Opening
 * runs OpenBookFile, Adopt, TakeShopsFile, StartWorker and Flush in that order. A low-priority
 * worker checks the pages and imports earlier case files on its own connection, and a corrupt
 * result sets the book aside and makes a new one.
 */
#include "cases/CaseBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>
#include <map>

#include "base/TextCodec.h"
#include "cases/BookConnection.h"
#include "cases/BookFile.h"
#include "cases/CaseImport.h"
#include "cases/CaseWriter.h"
#include "cases/ShopKey.h"

namespace {
const char* const FileName = "cases.sqlite";
// The book is tried again after a second, then less and less often, up to this.
constexpr int FirstRetryMs = 1000;
constexpr int LastRetryMs = 15000;
// Events held beyond this many are given up (and said): memory is not a second book.
constexpr std::size_t WaitingLimit = 200000;

// Each of the three lists is extended at its end, so what waits keeps the order it arrived in.
void Append(EventBatch* to, const EventBatch& from)
{
    to->found.insert(to->found.end(), from.found.begin(), from.found.end());
    to->filings.insert(to->filings.end(), from.filings.begin(), from.filings.end());
    to->rechecks.insert(to->rechecks.end(), from.rechecks.begin(), from.rechecks.end());
}
} // namespace

// The queries and watch list exist from the start on no connection, because others hold them;
// Adopt later assigns a connection into the same objects.
CaseBook::CaseBook(Log log, QObject* parent)
    : QObject(parent), log_(std::move(log)), queries_(std::make_unique<CaseQueries>(QSqlDatabase())),
      watches_(std::make_unique<WatchList>(QSqlDatabase()))
{
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &CaseBook::TryAgain);
}

// The worker is stopped and joined first, since it writes through its own connection and emits
// this object's signals. Then one last Flush runs, and anything still waiting is logged as lost.
CaseBook::~CaseBook()
{
    if (worker_) {
        worker_->requestInterruption();
        worker_->wait();
        delete worker_;
    }
    if (Waiting() > 0 && !Flush() && log_)
        log_("  案件记录：" + std::to_string(Waiting()) + " 条记录没有写入（" + FromQt(unreachable_) + "）");
    Close();
}

void CaseBook::Close()
{
    // Statements go before their connection; the queries keep their object (the tab
    // holds it) on no connection.
    *queries_ = CaseQueries(QSqlDatabase());
    *watches_ = WatchList(QSqlDatabase());
    // The writer was made on this connection's database, so it goes before the connection does.
    writer_.reset();
    connection_.reset();
}

bool CaseBook::Open(const QString& dataDirectory)
{
    // A second Open after a book was adopted does nothing: the directory given first stays in use.
    if (connection_)
        return true;
    dataDirectory_ = dataDirectory;
    path_ = QDir(dataDirectory).filePath(QString::fromLatin1(FileName));
    return OpenFile();
}

bool CaseBook::OpenFile()
{
    BookOpening opening = OpenBookFile(path_, log_);
    if (opening.state == BookOpening::State::Unreachable) {
        // This still counts as success: events wait in memory, and TryAgain repeats the whole
        // opening later.
        HeldBecause(opening.problem, false);
        return true;
    }
    const bool existing = opening.state == BookOpening::State::Opened;
    // Adopt refuses only an Unavailable opening, a verdict that holds for good.
    if (!Adopt(std::move(opening))) {
        // No book this time, for good: what waited for it is given up.
        if (Waiting() > 0 && log_)
            log_("  案件记录：" + std::to_string(Waiting()) + " 条记录没有写入");
        // After this, !writer_ with an empty unreachable_ makes Write and EvidenceSaved fail at
        // once rather than hold.
        waiting_ = {};
        waitingEvidence_.clear();
        retry_.stop();
        if (!unreachable_.isEmpty()) {
            unreachable_.clear();
            emit reachabilityChanged();
        }
        return false;
    }
    TakeShopsFile();
    StartWorker(existing);
    // Reachable runs only when everything held was written; otherwise Flush has already called
    // HeldBecause and the timer runs.
    if (Flush())
        Reachable();
    emit changed();
    return true;
}

// The shops file is the authority. With no file, it is written from the book. Otherwise a book
// shop missing from the file is removed, an identical line is left alone, and every other line is
// added. Example: the file has A and B, the book has A (same) and C: C goes and B is added.
void CaseBook::TakeShopsFile()
{
    const QString path = ShopsFilePath(dataDirectory_);
    if (!QFileInfo::exists(path)) {
        SaveShopsFile();
        return;
    }
    QFile file(path);
    // A list of shops is small: a file far beyond one is no list.
    constexpr qint64 LimitBytes = 16 * 1024 * 1024;
    // If the file cannot be read or is too large, the book's shops stay and the file is not
    // touched.
    if (!file.open(QIODevice::ReadOnly) || file.size() > LimitBytes) {
        if (log_)
            log_("  店铺名单读不出来（" + FromQt(path) + "），沿用案件记录里的店铺");
        return;
    }
    std::vector<int> bad;
    const std::vector<ShopLine> lines = ParseShopsFile(file.readAll(), &bad);
    if (!bad.empty() && log_) {
        std::string numbers;
        for (int n : bad)
            numbers += (numbers.empty() ? "" : "、") + std::to_string(n);
        log_("  店铺名单 " + FromQt(path) + " 第 " + numbers + " 行不是店铺链接或编号，没有读入");
    }
    std::map<std::string, ShopLine> wanted; // by key: a later line of a shop wins
    for (const ShopLine& line : lines)
        wanted[ShopKeyOf(line.given)] = line;
    bool ok = true;
    const QDateTime now = QDateTime::currentDateTime();
    for (const AuthorisedShop& shop : Shops()) {
        const auto found = wanted.find(shop.key);
        if (found == wanted.end()) {
            // A bad line may be a shop the seller still means to keep, so nothing is removed while
            // any line failed.
            if (bad.empty())
                ok = writer_->RemoveShop(shop.key) && ok;
        } else if (found->second.given == shop.given && found->second.name == shop.name && found->second.kind == shop.kind) {
            wanted.erase(found);
        }
    }
    for (const auto& [key, line] : wanted)
        ok = writer_->AddShop(key, line.given, line.name, static_cast<int>(line.kind), now) && ok;
    // The file stays as the seller left it, lines that are no shop included, to be mended.
    if (!ok && log_)
        log_("  店铺名单没有全部读入（" + FromQt(writer_->Problem()) + "）");
}

void CaseBook::SaveShopsFile()
{
    if (!connection_)
        return;
    std::vector<ShopLine> lines;
    for (const AuthorisedShop& shop : Shops())
        lines.push_back({shop.given, shop.name, shop.kind});
    QString problem;
    if (!WriteShopsFile(ShopsFilePath(dataDirectory_), lines, &problem) && log_)
        log_("  店铺名单没有保存：" + FromQt(problem));
}

// Without a connection the whole opening is repeated; with one, only what waits needs writing.
void CaseBook::TryAgain()
{
    retry_.stop();
    if (path_.isEmpty())
        return;
    if (!connection_)
        OpenFile();
    else if (Flush())
        Reachable();
}

void CaseBook::Hold(const EventBatch& batch)
{
    Append(&waiting_, batch);
}

void CaseBook::HeldBecause(const QString& problem, bool corrupt)
{
    // The log line appears only on the first failure of a spell; later failures just restart the
    // timer.
    if (unreachable_.isEmpty() && log_)
        log_("  案件记录暂时打不开（" + FromQt(problem) + "），记录先留在内存里，稍后再写");
    const bool news = unreachable_ != problem;
    unreachable_ = problem.isEmpty() ? QStringLiteral("原因不明") : problem;
    // Gaps double from a second, capped: 1000, 2000, 4000, 8000, then 15000 instead of 16000, and
    // 15000 from then on.
    retryMs_ = retryMs_ == 0 ? FirstRetryMs : std::min(retryMs_ * 2, LastRetryMs);
    retry_.start(retryMs_);
    // A write that met a damaged page: the pages are checked, and a corrupt book is set
    // aside and made anew with what waited.
    if (corrupt && connection_ && !worker_)
        StartWorker(true);
    if (news)
        emit reachabilityChanged();
}

void CaseBook::Reachable()
{
    retry_.stop();
    // Resetting the gap means the next failure starts again at a second.
    retryMs_ = 0;
    if (unreachable_.isEmpty())
        return;
    unreachable_.clear();
    if (log_)
        log_("  案件记录可以写入了");
    emit reachabilityChanged();
}

bool CaseBook::Flush()
{
    // Without a writer, Flush succeeds only when nothing waits.
    if (!writer_)
        return Waiting() == 0;
    // Events are written before evidence, whose rows may depend on cases those events create.
    if (waiting_.Size() > 0) {
        const WriteCounts counts = writer_->Write(waiting_);
        if (counts.failed) {
            HeldBecause(BookErrorText(writer_->Error()), IsCorruptionError(writer_->Error()));
            return false;
        }
        waiting_ = {};
        if (counts.added)
            emit changed();
    }
    while (!waitingEvidence_.empty()) {
        // Each evidence entry is removed only after its write succeeds, so a failure keeps it and
        // everything after it in order.
        const auto& [item, file] = waitingEvidence_.front();
        const WriteCounts counts = writer_->SetEvidence(item, file);
        if (counts.failed) {
            HeldBecause(BookErrorText(writer_->Error()), IsCorruptionError(writer_->Error()));
            return false;
        }
        waitingEvidence_.erase(waitingEvidence_.begin());
        if (counts.added)
            emit changed();
    }
    return true;
}

bool CaseBook::Adopt(BookOpening opening)
{
    if (opening.state == BookOpening::State::Unavailable)
        return false;
    connection_ = std::move(opening.connection);
    // The queries and watch list are assigned in place, so whoever holds them sees the new book.
    writer_ = std::make_unique<CaseWriter>(connection_->Database(), dataDirectory_);
    *queries_ = CaseQueries(connection_->Database());
    *watches_ = WatchList(connection_->Database());
    return true;
}

namespace {
// What the worker found.
struct WorkerResult {
    QString corrupt; // why the pages are not sound; empty when they are (or could not be read)
    bool imported = false;
    ImportSummary summary;
};
} // namespace

void CaseBook::StartWorker(bool check)
{
    // An import is due while the book's meta has no "imported" value; with neither a check nor an
    // import, no thread starts.
    const bool import = queries_->Meta(QStringLiteral("imported")).isEmpty();
    if (!check && !import)
        return;
    auto result = std::make_shared<WorkerResult>();
    // Path and directory are copied into the lambda, so the thread never reads members the
    // interface thread may change.
    worker_ = QThread::create([this, path = path_, data = dataDirectory_, check, import, result] {
        // The import stops on a corrupt page, so nothing is imported into a book that is about to
        // be set aside.
        if (check && !(result->corrupt = CheckBookPages(path).corrupt).isEmpty())
            return;
        if (!import)
            return;
        // Each thread makes its own connection, since a connection is used only on the thread that
        // made it.
        BookConnection connection(path);
        if (!connection.IsOpen())
            return;
        CaseWriter writer(connection.Database(), data);
        result->imported = true;
        // The signal crosses to the interface thread queued; the book outlives its worker.
        result->summary = ImportCaseFiles(
            writer, data, [] { return QThread::currentThread()->isInterruptionRequested(); },
            [this](int done, int total) { emit importProgress(done, total); });
    });
    // With this as context, the handler runs on the book's thread, where worker_ and the
    // connection are used.
    connect(worker_, &QThread::finished, this, [this, result] {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
        if (!result->corrupt.isEmpty()) {
            Close();
            if (SetAsideBook(path_, false, log_).isEmpty()) {
                // Not moved now (a busy disk, say): tried again, set aside when it can be.
                HeldBecause(QStringLiteral("文件损坏，还不能另存"), false);
            } else {
                // The new book's held events are flushed by OpenFile, which may also start a new
                // worker for its import.
                OpenFile();
            }
            emit changed();
            // ready is emitted only when no new worker was started; otherwise that worker's finish
            // emits it.
            if (!worker_)
                emit ready();
            return;
        }
        if (log_ && result->summary.events.added > 0)
            log_("  案件记录：已从以前的 " + std::to_string(result->summary.files) + " 个文件导入 " +
                 std::to_string(result->summary.events.added) + " 条记录");
        if (log_ && result->imported && !result->summary.finished)
            log_("  案件记录：以前的文件没有全部导入，下次启动时继续");
        emit changed();
        emit ready();
    });
    worker_->start(QThread::LowPriority);
}

// A failure is logged only the first time, so a full disk does not log once per event.
WriteCounts CaseBook::Written(const WriteCounts& counts)
{
    if (counts.failed && log_ && !writeFailureLogged_) {
        // Once: a disk that is full stays full for every event after.
        writeFailureLogged_ = true;
        log_("  案件记录没有写入（" + FromQt(writer_ ? writer_->Problem() : QStringLiteral("没有案件记录文件")) + "）");
    }
    if (counts.added)
        emit changed();
    return counts;
}

WriteCounts CaseBook::Write(const EventBatch& batch)
{
    WriteCounts counts;
    const int size = static_cast<int>(batch.Size());
    if (size == 0)
        return counts;
    const bool noBook = !writer_ && unreachable_.isEmpty();
    // Example: with 199,990 waiting, a batch of 20 makes 200,010, over WaitingLimit, so all 20
    // fail.
    if (noBook || Waiting() + batch.Size() > WaitingLimit) {
        counts.failed = size;
        if (!noBook && log_ && !writeFailureLogged_) {
            writeFailureLogged_ = true;
            log_("  案件记录没有写入（" + FromQt(unreachable_) + "，等待写入的记录太多）");
        }
        return counts;
    }
    // Behind what waits, so the book takes events in the order they came.
    if (!writer_ || Waiting() > 0) {
        Hold(batch);
        counts.waiting = size;
        return counts;
    }
    counts = writer_->Write(batch);
    if (counts.failed) {
        // The whole batch waits, and its failed count is reported as waiting instead.
        Hold(batch);
        counts.waiting = counts.failed;
        counts.failed = 0;
        HeldBecause(BookErrorText(writer_->Error()), IsCorruptionError(writer_->Error()));
    }
    return Written(counts);
}

// Each single event goes through Write as a one-event batch, with all its holding and limits.
WriteCounts CaseBook::Found(const FoundEvent& event)
{
    EventBatch batch;
    batch.found.push_back(event);
    return Write(batch);
}

WriteCounts CaseBook::Filed(const FilingEvent& event)
{
    EventBatch batch;
    batch.filings.push_back(event);
    return Write(batch);
}

WriteCounts CaseBook::Rechecked(const RecheckEvent& event)
{
    EventBatch batch;
    batch.rechecks.push_back(event);
    return Write(batch);
}

// Behaves like Write for a single entry, without WaitingLimit, and waits in its own queue, which
// Flush writes after the events.
WriteCounts CaseBook::EvidenceSaved(const std::string& itemNumber, const QString& file)
{
    WriteCounts counts;
    if (!writer_ && unreachable_.isEmpty()) {
        counts.failed = 1;
        return counts;
    }
    if (!writer_ || Waiting() > 0) {
        waitingEvidence_.emplace_back(itemNumber, file);
        counts.waiting = 1;
        return counts;
    }
    counts = writer_->SetEvidence(itemNumber, file);
    if (counts.failed) {
        waitingEvidence_.emplace_back(itemNumber, file);
        counts.waiting = 1;
        counts.failed = 0;
        HeldBecause(BookErrorText(writer_->Error()), IsCorruptionError(writer_->Error()));
    }
    return Written(counts);
}

bool CaseBook::AddAuthorisedShop(const std::string& linkOrId, const std::string& name, QString* problem,
                                 const QDateTime& when)
{
    return AddShop(linkOrId, name, ShopKind::Authorised, problem, when);
}

// The key comes from either a link or an id; empty means neither. The given text and name are
// stored trimmed, and on success the shops file is rewritten so it matches the book.
bool CaseBook::AddShop(const std::string& linkOrId, const std::string& name, ShopKind kind, QString* problem,
                       const QDateTime& when)
{
    const std::string key = ShopKeyOf(linkOrId);
    QString why;
    if (key.empty())
        why = QStringLiteral("不是店铺链接或编号");
    else if (!writer_)
        why = unreachable_.isEmpty() ? QStringLiteral("没有案件记录文件") : QStringLiteral("案件记录暂时打不开：") + unreachable_;
    else if (!writer_->AddShop(key, FromQt(ToQt(linkOrId).trimmed()), FromQt(ToQt(name).trimmed()),
                               static_cast<int>(kind), when))
        why = writer_->Problem();
    if (problem)
        *problem = why;
    if (!why.isEmpty())
        return false;
    SaveShopsFile();
    emit changed();
    return true;
}

bool CaseBook::RemoveShop(const std::string& key)
{
    if (!writer_ || !writer_->RemoveShop(key))
        return false;
    SaveShopsFile();
    emit changed();
    return true;
}

bool CaseBook::SetOwnShop(const ShopRef& shop, bool own, QString* problem, const QDateTime& when)
{
    if (own) {
        // The id is stored when it gives a key by itself; otherwise the link is.
        const std::string given = !ShopKeyOf(shop.id).empty() ? shop.id : shop.link;
        return AddShop(given, shop.name, ShopKind::Own, problem, when);
    }
    if (problem)
        problem->clear();
    // Every own shop matching either of the shop's two keys is removed.
    const ShopKeys keys = ShopKeysOf(shop);
    bool ok = true;
    for (const AuthorisedShop& mine : OwnShops())
        if (mine.key == keys.first || mine.key == keys.second)
            ok = RemoveShop(mine.key) && ok;
    if (!ok && problem)
        *problem = writer_ ? writer_->Problem() : QStringLiteral("没有案件记录文件");
    return ok;
}

std::vector<AuthorisedShop> CaseBook::ShopsOf(const QString& where) const
{
    std::vector<AuthorisedShop> shops;
    if (!connection_)
        return shops;
    QSqlQuery query(connection_->Database());
    // where is pasted into the statement text; callers here pass only a fixed kind filter or
    // nothing.
    query.exec(QStringLiteral("SELECT key, given, name, added, kind FROM shops %1 ORDER BY added, key").arg(where));
    while (query.next())
        shops.push_back({FromQt(query.value(0).toString()), FromQt(query.value(1).toString()),
                         FromQt(query.value(2).toString()), QDateTime::fromSecsSinceEpoch(query.value(3).toLongLong()),
                         static_cast<ShopKind>(query.value(4).toInt())});
    return shops;
}

std::vector<AuthorisedShop> CaseBook::Shops() const
{
    return ShopsOf({});
}

std::vector<AuthorisedShop> CaseBook::AuthorisedShops() const
{
    return ShopsOf(QStringLiteral("WHERE kind = %1").arg(static_cast<int>(ShopKind::Authorised)));
}

std::vector<AuthorisedShop> CaseBook::OwnShops() const
{
    return ShopsOf(QStringLiteral("WHERE kind = %1").arg(static_cast<int>(ShopKind::Own)));
}

bool CaseBook::HasShop(const ShopRef& shop, ShopKind kind) const
{
    if (!connection_)
        return false;
    const ShopKeys keys = ShopKeysOf(shop);
    QSqlQuery query(connection_->Database());
    // A match on either of the shop's keys, for the given kind, is enough.
    query.prepare(QStringLiteral("SELECT 1 FROM shops WHERE key IN (?, ?) AND kind = ?"));
    query.addBindValue(ToQt(keys.first));
    query.addBindValue(ToQt(keys.second));
    query.addBindValue(static_cast<int>(kind));
    return query.exec() && query.next();
}

bool CaseBook::IsAuthorised(const ShopRef& shop) const
{
    return HasShop(shop, ShopKind::Authorised);
}

bool CaseBook::IsOwnShop(const ShopRef& shop) const
{
    return HasShop(shop, ShopKind::Own);
}
