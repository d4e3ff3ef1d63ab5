#include "run/RunReport.h"

#include <QBuffer>
#include <QDir>
#include <QWidget>

#include "base/FileReplacer.h"
#include "base/ItemNumbers.h"

namespace {

const char* const Header = "序号,链接,商品编号,结果,原因,页面提示,开始时间,用时秒,截图,投诉图片";

} // namespace

bool RunReport::Open(const QString& dataDirectory, const QDateTime& start)
{
    const QDir reports(dataDirectory + QStringLiteral("/reports"));
    if (!reports.mkpath(QStringLiteral("."))) {
        problem_ = QStringLiteral("不能建立文件夹 ") + reports.path();
        return false;
    }
    stamp_ = start.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Two runs within one second get a name each.
    QString name = stamp_;
    for (int n = 2; QFile::exists(reports.filePath(name + QStringLiteral(".csv"))); ++n)
        name = stamp_ + QLatin1Char('-') + QString::number(n);
    stamp_ = name;
    pictureDir_ = reports.filePath(stamp_);
    const QString path = reports.filePath(stamp_ + QStringLiteral(".csv"));
    if (!file_.Open(path, LineAppender::Mode::CreateNew)) {
        problem_ = file_.Problem();
        return false;
    }
    const QByteArray head = QByteArray("\xEF\xBB\xBF") + Header + "\r\n";
    if (!file_.Append(head)) {
        problem_ = file_.Problem();
        file_.Close();
        // A report without its header is no report.
        QFile::remove(path);
        return false;
    }
    return true;
}

bool RunReport::Add(const ReportRow& row, QWidget* page)
{
    if (!file_.IsOpen()) {
        problem_ = QStringLiteral("报告没有打开");
        return false;
    }
    ++rows_;
    std::string picture;
    if (page && row.result != ResultAccepted && row.result != ResultSkipped && row.started.isValid()) {
        const QString name = QString::number(rows_) + QStringLiteral(".png");
        QByteArray png;
        QBuffer buffer(&png);
        // A picture that does not fit is left out of its row; the row itself still counts.
        if (QDir().mkpath(pictureDir_) && buffer.open(QIODevice::WriteOnly) && page->grab().save(&buffer, "PNG") &&
            FileReplacer::Replace(pictureDir_ + QLatin1Char('/') + name, png))
            picture = (stamp_ + QLatin1Char('/') + name).toStdString();
    }
    const std::string started =
        row.started.isValid() ? row.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : "";
    const std::string seconds = row.elapsedMs >= 0 ? std::to_string((row.elapsedMs + 500) / 1000) : "";
    const std::string line = CsvLine({std::to_string(rows_), row.link, ItemNumberOfLink(row.link), row.result,
                                      row.reason, row.pageMessage, started, seconds, picture, row.complaintImage});
    if (!file_.Append(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())))) {
        problem_ = file_.Problem();
        return false;
    }
    return true;
}

QString NewestReport(const QString& dataDirectory)
{
    // The names sort by their time stamp.
    const QDir reports(dataDirectory + QStringLiteral("/reports"));
    const QStringList names = reports.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : reports.filePath(names.last());
}

std::vector<std::string> LinksToRetry(const QByteArray& reportBytes, bool* cut)
{
    std::vector<std::string> links;
    auto records = ParseCsv(reportBytes);
    // Every row the program writes has all the header's fields and ends in CR LF, but a
    // spreadsheet program may save a report its own way (LF, no last line end, trailing
    // empty fields dropped): a last row without its line end was cut when it ends inside
    // quotes, or, in a report of the program's own (its header ends in CR LF), when it
    // is short of fields.
    const qsizetype whole = CsvWholeRecordsLength(reportBytes);
    bool lastCut = false;
    if (whole < reportBytes.size() && records.size() > 1) {
        const QByteArray tail = reportBytes.mid(whole);
        const qsizetype headerEnd = reportBytes.indexOf('\n');
        const bool programs = headerEnd > 0 && reportBytes[headerEnd - 1] == '\r';
        lastCut = tail.count('"') % 2 != 0 || (programs && records.back().size() < records.front().size());
    }
    if (lastCut)
        records.pop_back();
    if (cut)
        *cut = lastCut;
    // Columns found by the header, so a report of another column order still reads.
    if (records.empty())
        return links;
    int linkColumn = -1, resultColumn = -1;
    for (std::size_t c = 0; c < records[0].size(); ++c) {
        if (records[0][c] == "链接")
            linkColumn = static_cast<int>(c);
        else if (records[0][c] == "结果")
            resultColumn = static_cast<int>(c);
    }
    if (linkColumn < 0 || resultColumn < 0)
        return links;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& record = records[r];
        if (record.size() <= static_cast<std::size_t>(std::max(linkColumn, resultColumn)))
            continue;
        const std::string& result = record[static_cast<std::size_t>(resultColumn)];
        const std::string& link = record[static_cast<std::size_t>(linkColumn)];
        if ((result == ResultNotAccepted || result == ResultStopped) && !link.empty())
            links.push_back(link);
    }
    return links;
}
