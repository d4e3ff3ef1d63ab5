#include "cases/CaseBook.h"

#include <QDir>
#include <QSqlQuery>
#include <QThread>

#include "base/TextCodec.h"
#include "cases/BookFile.h"
#include "cases/CaseImport.h"
#include "cases/CaseWriter.h"
#include "cases/ShopKey.h"

namespace {
const char* const FileName = "cases.sqlite";
} // namespace

CaseBook::CaseBook(Log log, QObject* parent)
    : QObject(parent), log_(std::move(log)), queries_(std::make_unique<CaseQueries>(QSqlDatabase())),
      watches_(std::make_unique<WatchList>(QSqlDatabase()))
{
}

CaseBook::~CaseBook()
{
    if (worker_) {
        worker_->requestInterruption();
        worker_->wait();
        delete worker_;
    }
    Close();
}

void CaseBook::Close()
{
    // Statements go before their connection; the queries keep their object (the tab
    // holds it) on no connection.
    *queries_ = CaseQueries(QSqlDatabase());
    *watches_ = WatchList(QSqlDatabase());
    writer_.reset();
    connection_.reset();
}

bool CaseBook::Open(const QString& dataDirectory)
{
    if (connection_)
        return true;
    dataDirectory_ = dataDirectory;
    path_ = QDir(dataDirectory).filePath(QString::fromLatin1(FileName));
    BookOpening opening = OpenBookFile(path_, log_);
    const bool existing = opening.state == BookOpening::State::Opened;
    if (!Adopt(std::move(opening)))
        return false;
    StartWorker(existing);
    return true;
}

bool CaseBook::Adopt(BookOpening opening)
{
    if (opening.state == BookOpening::State::Unavailable)
        return false;
    connection_ = std::move(opening.connection);
    writer_ = std::make_unique<CaseWriter>(connection_->Database(), dataDirectory_);
    *queries_ = CaseQueries(connection_->Database());
    *watches_ = WatchList(connection_->Database());
    return true;
}

namespace {
// What the worker found.
struct WorkerResult {
    QString corrupt; // why the pages are not sound; empty when they are
    bool imported = false;
    ImportSummary summary;
};
} // namespace

void CaseBook::StartWorker(bool check)
{
    const bool import = queries_->Meta(QStringLiteral("imported")).isEmpty();
    if (!check && !import)
        return;
    auto result = std::make_shared<WorkerResult>();
    worker_ = QThread::create([path = path_, data = dataDirectory_, check, import, result] {
        if (check && !(result->corrupt = CheckBookPages(path)).isEmpty())
            return;
        if (!import)
            return;
        BookConnection connection(path);
        if (!connection.IsOpen())
            return;
        CaseWriter writer(connection.Database(), data);
        result->imported = true;
        result->summary = ImportCaseFiles(writer, data, [] { return QThread::currentThread()->isInterruptionRequested(); });
    });
    connect(worker_, &QThread::finished, this, [this, result] {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
        if (!result->corrupt.isEmpty()) {
            Close();
            if (SetAsideBook(path_, false, log_).isEmpty() || !Adopt(OpenBookFile(path_, log_))) {
                if (log_)
                    log_("  案件记录不能使用（" + FromQt(result->corrupt) + "），本次不记录案件");
            } else {
                StartWorker(false);
            }
            emit changed();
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
    if (!writer_) {
        WriteCounts none;
        none.failed = static_cast<int>(batch.Size());
        return none;
    }
    return Written(writer_->Write(batch));
}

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

WriteCounts CaseBook::EvidenceSaved(const std::string& itemNumber, const QString& file)
{
    if (!writer_) {
        WriteCounts none;
        none.failed = 1;
        return none;
    }
    return Written(writer_->SetEvidence(itemNumber, file));
}

bool CaseBook::AddAuthorisedShop(const std::string& linkOrId, const std::string& name, QString* problem,
                                 const QDateTime& when)
{
    const std::string key = ShopKeyOf(linkOrId);
    QString why;
    if (key.empty())
        why = QStringLiteral("不是店铺链接或编号");
    else if (!writer_)
        why = QStringLiteral("没有案件记录文件");
    else if (!writer_->AddShop(key, FromQt(ToQt(linkOrId).trimmed()), FromQt(ToQt(name).trimmed()), when))
        why = writer_->Problem();
    if (problem)
        *problem = why;
    if (!why.isEmpty())
        return false;
    emit changed();
    return true;
}

bool CaseBook::RemoveAuthorisedShop(const std::string& key)
{
    if (!writer_ || !writer_->RemoveShop(key))
        return false;
    emit changed();
    return true;
}

std::vector<AuthorisedShop> CaseBook::AuthorisedShops() const
{
    std::vector<AuthorisedShop> shops;
    if (!connection_)
        return shops;
    QSqlQuery query(connection_->Database());
    query.exec(QStringLiteral("SELECT key, given, name, added FROM shops ORDER BY added, key"));
    while (query.next())
        shops.push_back({FromQt(query.value(0).toString()), FromQt(query.value(1).toString()),
                         FromQt(query.value(2).toString()), QDateTime::fromSecsSinceEpoch(query.value(3).toLongLong())});
    return shops;
}

bool CaseBook::IsAuthorised(const ShopRef& shop) const
{
    if (!connection_)
        return false;
    const ShopKeys keys = ShopKeysOf(shop);
    QSqlQuery query(connection_->Database());
    query.prepare(QStringLiteral("SELECT 1 FROM shops WHERE key IN (?, ?)"));
    query.addBindValue(ToQt(keys.first));
    query.addBindValue(ToQt(keys.second));
    return query.exec() && query.next();
}
