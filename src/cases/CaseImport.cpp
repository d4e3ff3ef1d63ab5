/*
 * Reads the program's existing finds, reports and rechecks CSV files into events and writes them
 * to the book through a CaseWriter. Table finds columns by their header names, RowEvents makes one
 * event per data row, and each of the three readers fills in its own kind's fields.
 * ImportCaseFiles drives the whole import: each folder's files are read in name order and cut into
 * lots, one write each. After the CSV files it records the evidence pictures. Last, it sets the
 * "imported" mark, which a stopped or failed import never reaches.
 */
#include "cases/CaseImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "base/CsvFile.h"
#include "base/ItemNumbers.h"
#include "base/TextCodec.h"
#include "cases/CaseWriter.h"

namespace {

// Rows written per transaction, so a write of the program waits at most for one lot.
constexpr std::size_t RowsPerLot = 500;

// The rows of a CSV file by column name.
class Table {
public:
    // The first record is the header row, and data rows follow it.
    explicit Table(const QByteArray& bytes) : records_(ParseCsv(bytes)) {}
    // An empty file has no header, so it has no rows.
    std::size_t Rows() const { return records_.empty() ? 0 : records_.size() - 1; }
    bool Has(const char* name) const { return Column(name) >= 0; }
    std::string Field(std::size_t row, const char* name) const
    {
        const int column = Column(name);
        const auto& record = records_[row + 1];
        // A row shorter than the header gives an empty field for the missing columns.
        return column >= 0 && std::size_t(column) < record.size() ? record[std::size_t(column)] : std::string();
    }

private:
    int Column(const char* name) const
    {
        if (records_.empty())
            return -1;
        // Names must match the header exactly; when a name repeats, its first column is used.
        const auto found = std::find(records_[0].begin(), records_[0].end(), std::string(name));
        return found == records_[0].end() ? -1 : int(found - records_[0].begin());
    }
    std::vector<std::vector<std::string>> records_;
};

int Similarity(const std::string& text)
{
    bool ok = false;
    const int value = ToQt(text).trimmed().toInt(&ok);
    // Text that is no number gives -1, and numbers are clamped, so "120" becomes 100 and "-5"
    // becomes 0.
    return ok ? std::clamp(value, 0, 100) : -1;
}

} // namespace

QDateTime FileStamp(const QString& fileName)
{
    // Names are eight digits, a dash, six digits and an optional dash-number suffix, then .csv;
    // the suffix is ignored, so files saved in the same second share a stamp.
    static const QRegularExpression name(QStringLiteral("^(\\d{8}-\\d{6})(-\\d+)?\\.csv$"));
    const auto match = name.match(QFileInfo(fileName).fileName());
    // A name that does not match, or whose digits form no valid date and time, gives an invalid
    // time.
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss")) : QDateTime();
}

namespace {

// Each data row of a file whose header names `needed`, as an event: its item number and
// link from their columns, the rest as `fill` reads them.
template <class Event, class Fill>
std::vector<Event> RowEvents(const QByteArray& bytes, const char* needed, Fill fill)
{
    std::vector<Event> events;
    const Table table(bytes);
    // A file lacking its kind's column gives no events, so a stray CSV in a folder is passed over.
    if (!table.Has(needed))
        return events;
    for (std::size_t r = 0; r < table.Rows(); ++r) {
        Event e;
        e.itemNumber = table.Field(r, "商品编号");
        e.link = table.Field(r, "链接");
        fill(table, r, e);
        events.push_back(std::move(e));
    }
    return events;
}

} // namespace

EventBatch FindsFileEvents(const QByteArray& bytes, const QDateTime& stamp, const QString& file)
{
    EventBatch batch;
    batch.found = RowEvents<FoundEvent>(bytes, "结论", [&](const Table& table, std::size_t r, FoundEvent& e) {
        e.title = table.Field(r, "标题");
        // A missing or unreadable similarity counts as 0 here, since a find has no "none" value.
        e.similarity = std::max(Similarity(table.Field(r, "相似度")), 0);
        e.verdict = table.Field(r, "结论");
        e.when = stamp;
        e.sourceFile = file;
    });
    return batch;
}

EventBatch ReportFileEvents(const QByteArray& bytes, const QDateTime& stamp, const QString& file)
{
    EventBatch batch;
    batch.filings = RowEvents<FilingEvent>(bytes, "结果", [&](const Table& table, std::size_t r, FilingEvent& e) {
        e.result = table.Field(r, "结果");
        e.reason = table.Field(r, "原因");
        const QDateTime started =
            QDateTime::fromString(ToQt(table.Field(r, "开始时间")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The row's own start time is used when it parses, else the file's stamp.
        e.when = started.isValid() ? started : stamp;
        e.reportFile = file;
    });
    return batch;
}

EventBatch RechecksFileEvents(const QByteArray& bytes, const QDateTime& stamp, const QString& file)
{
    EventBatch batch;
    batch.rechecks = RowEvents<RecheckEvent>(bytes, "复查结论", [&](const Table& table, std::size_t r, RecheckEvent& e) {
        e.outcome = table.Field(r, "复查结论");
        e.reason = table.Field(r, "说明");
        // A recheck keeps -1 when its similarity is missing.
        e.similarity = Similarity(table.Field(r, "相似度"));
        e.when = stamp;
        e.rechecksFile = file;
    });
    return batch;
}

namespace {

// A batch cut into lots of at most RowsPerLot events.
std::vector<EventBatch> Lots(EventBatch batch)
{
    std::vector<EventBatch> lots;
    // Lots are shared across kinds: 600 finds and 100 filings make one lot of 500 finds and a
    // second of 100 finds and 100 filings.
    auto lot = [&lots]() -> EventBatch& {
        if (lots.empty() || lots.back().Size() >= RowsPerLot)
            lots.emplace_back();
        return lots.back();
    };
    for (FoundEvent& e : batch.found)
        lot().found.push_back(std::move(e));
    for (FilingEvent& e : batch.filings)
        lot().filings.push_back(std::move(e));
    for (RecheckEvent& e : batch.rechecks)
        lot().rechecks.push_back(std::move(e));
    return lots;
}

// waiting is not summed.
void Add(WriteCounts* total, const WriteCounts& counts)
{
    total->added += counts.added;
    total->known += counts.known;
    total->skipped += counts.skipped;
    total->failed += counts.failed;
}

} // namespace

ImportSummary ImportCaseFiles(CaseWriter& writer, const QString& dataDirectory, const std::function<bool()>& stop,
                              const std::function<void(int done, int total)>& progress)
{
    using Reader = EventBatch (*)(const QByteArray&, const QDateTime&, const QString&);
    const std::pair<const char*, Reader> kinds[] = {
        {"finds", FindsFileEvents}, {"reports", ReportFileEvents}, {"rechecks", RechecksFileEvents}};
    ImportSummary summary;
    const QDir data(dataDirectory);
    std::vector<std::pair<QFileInfoList, Reader>> lists;
    int total = 0;
    // All finds are read before any report or recheck, so a case's find is written before its
    // filings.
    for (const auto& [folder, reader] : kinds) {
        const QDir files(data.filePath(QString::fromLatin1(folder)));
        lists.emplace_back(files.entryInfoList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name), reader);
        total += int(lists.back().first.size());
    }
    int done = 0;
    for (const auto& [infos, reader] : lists) {
        for (const QFileInfo& info : infos) {
            // Progress counts each file before it is read, including files that are then skipped.
            if (progress)
                progress(done++, total);
            QFile file(info.filePath());
            // Files too large or unopenable are skipped and not counted in summary.files.
            if (info.size() > MostSourceFileBytes || !file.open(QIODevice::ReadOnly))
                continue;
            QDateTime stamp = FileStamp(info.fileName());
            // A file whose name carries no stamp takes its last modification time.
            if (!stamp.isValid())
                stamp = info.lastModified();
            ++summary.files;
            for (const EventBatch& lot : Lots(reader(file.readAll(), stamp, info.filePath()))) {
                // Stopping between lots returns before the "imported" mark is written, so the
                // import is left unmarked.
                if (stop && stop())
                    return summary;
                const WriteCounts counts = writer.Write(lot);
                Add(&summary.events, counts);
                // A write that fails ends the import at once, so it is not marked done.
                if (counts.failed)
                    return summary;
            }
        }
    }
    if (progress)
        progress(total, total);
    const QDir evidence(data.filePath(QStringLiteral("evidence")));
    for (const QFileInfo& info : evidence.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        if (stop && stop())
            return summary;
        // Only pictures whose base name is itself an item number, which ItemNumberOfLink returns
        // unchanged, are attached.
        if (ItemNumberOfLink(FromQt(info.completeBaseName())) == FromQt(info.completeBaseName()))
            writer.SetEvidence(FromQt(info.completeBaseName()), info.filePath());
    }
    // finished tells whether the "imported" mark itself was written.
    summary.finished = writer.SetMeta(QStringLiteral("imported"), QDateTime::currentDateTime().toString(Qt::ISODate));
    return summary;
}
