/*
 * Reads run reports as CSV and keeps the latest accepted complaint per item since a date.
 * FiledComplaints gathers the bytes of every .csv under the data directory's reports folder, in
 * name order, passing over files too large or not openable. FiledComplaintsIn parses each report,
 * finds its columns by header name, filters the rows and keys them by item number, or by link when
 * there is none. It returns them oldest filing first.
 */
#include "find/FiledComplaints.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>

#include "base/CsvFile.h"
#include "base/ItemNumbers.h"
#include "base/TextCodec.h"
#include "find/FinderBounds.h"

namespace {

// Index of the first header cell equal to name, or -1 when the header has no such column.
int Column(const std::vector<std::string>& header, const char* name)
{
    const auto found = std::find(header.begin(), header.end(), std::string(name));
    return found == header.end() ? -1 : int(found - header.begin());
}

} // namespace

std::vector<FiledComplaint> FiledComplaintsIn(const std::vector<QByteArray>& reports, const QDate& since)
{
    std::map<std::string, FiledComplaint> latest;
    for (const QByteArray& bytes : reports) {
        const auto records = ParseCsv(bytes);
        if (records.empty())
            continue;
        // The item-number column may be missing: its field then reads empty and the number is
        // taken from the link.
        const int link = Column(records[0], "链接"), number = Column(records[0], "商品编号"),
                  result = Column(records[0], "结果"), started = Column(records[0], "开始时间");
        if (link < 0 || result < 0 || started < 0)
            continue;
        for (std::size_t r = 1; r < records.size(); ++r) {
            const auto& record = records[r];
            // A column beyond a short row's end reads as empty, so a row with fewer cells than the
            // header fails the checks below rather than being indexed past its end.
            const auto field = [&record](int column) {
                return column >= 0 && std::size_t(column) < record.size() ? record[std::size_t(column)] : std::string();
            };
            if (field(result) != "成功" || field(link).empty())
                continue;
            const QDateTime filed =
                QDateTime::fromString(ToQt(field(started)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            // The start time must match the format exactly; only its date is compared, so a
            // complaint filed on the day `since` itself is kept.
            if (!filed.isValid() || filed.date() < since)
                continue;
            FiledComplaint complaint{field(link), ItemNumberOfLink(field(number)), filed};
            if (complaint.itemNumber.empty())
                complaint.itemNumber = ItemNumberOfLink(complaint.link);
            // The prefixed link keeps an item without a number apart from numbered items, each
            // such link being its own item.
            const std::string key = complaint.itemNumber.empty() ? "link " + complaint.link : complaint.itemNumber;
            const auto known = latest.find(key);
            // With <=, a row at the same time read later (a later report, or later in the same
            // report) replaces the earlier one.
            if (known == latest.end() || known->second.filed <= filed)
                latest[key] = complaint;
        }
    }
    std::vector<FiledComplaint> filed;
    for (auto& [key, complaint] : latest)
        filed.push_back(std::move(complaint));
    // The map yields rows in key order; the stable sort then orders them by filing time, and equal
    // times keep key order.
    std::stable_sort(filed.begin(), filed.end(),
                     [](const FiledComplaint& a, const FiledComplaint& b) { return a.filed < b.filed; });
    return filed;
}

std::vector<FiledComplaint> FiledComplaints(const QString& dataDirectory, const QDate& since,
                                            const std::function<void(int done, int total)>& progress)
{
    const QDir reports(dataDirectory + QStringLiteral("/reports"));
    std::vector<QByteArray> contents;
    // Names are sorted, so reports are read in name order, which decides which of two equal-time
    // rows is kept.
    const QStringList names = reports.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    int done = 0;
    for (const QString& name : names) {
        // `progress` hears the count done before each file and once more at the end; e.g. three
        // files give 0/3, 1/3, 2/3, then 3/3.
        if (progress)
            progress(done++, int(names.size()));
        QFile file(reports.filePath(name));
        // A file over MostReportBytes, or one that cannot be opened, is left out but still counted
        // in progress.
        if (file.size() <= MostReportBytes && file.open(QIODevice::ReadOnly))
            contents.push_back(file.readAll());
    }
    if (progress)
        progress(int(names.size()), int(names.size()));
    return FiledComplaintsIn(contents, since);
}
