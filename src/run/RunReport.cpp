#include "run/RunReport.h"

#include <QDir>
#include <QWidget>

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
    file_.setFileName(reports.filePath(stamp_ + QStringLiteral(".csv")));
    pictureDir_ = reports.filePath(stamp_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        problem_ = file_.errorString();
        return false;
    }
    const QByteArray head = QByteArray("\xEF\xBB\xBF") + Header + "\r\n";
    if (file_.write(head) != head.size() || !file_.flush()) {
        problem_ = file_.errorString();
        file_.close();
        return false;
    }
    return true;
}

void RunReport::Add(const ReportRow& row, QWidget* page)
{
    if (!file_.isOpen())
        return;
    ++rows_;
    std::string picture;
    if (page && row.result != ResultAccepted && row.result != ResultSkipped && row.started.isValid()) {
        const QString name = QString::number(rows_) + QStringLiteral(".png");
        if (QDir().mkpath(pictureDir_) && page->grab().save(pictureDir_ + QLatin1Char('/') + name, "PNG"))
            picture = (stamp_ + QLatin1Char('/') + name).toStdString();
    }
    const std::string started =
        row.started.isValid() ? row.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : "";
    const std::string seconds = row.elapsedMs >= 0 ? std::to_string((row.elapsedMs + 500) / 1000) : "";
    const std::string line = CsvLine({std::to_string(rows_), row.link, ItemNumberOfLink(row.link), row.result,
                                      row.reason, row.pageMessage, started, seconds, picture, row.complaintImage});
    file_.write(line.data(), static_cast<qint64>(line.size()));
    file_.flush();
}

QString NewestReport(const QString& dataDirectory)
{
    // The names sort by their time stamp.
    const QDir reports(dataDirectory + QStringLiteral("/reports"));
    const QStringList names = reports.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : reports.filePath(names.last());
}

std::vector<std::string> LinksToRetry(const QByteArray& reportBytes)
{
    std::vector<std::string> links;
    const auto records = ParseCsv(reportBytes);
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
