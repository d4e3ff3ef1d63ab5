/*
 * Exports the cases a filter selects from the book to a CSV file, one line per case. ExportCases
 * opens its own connection to the book and asks CaseQueries for pages of PageRows cases, each
 * continuing after the last case of the previous page. It collects every line in memory and only
 * then saves the file in one call, so a query that fails writes no file. The helpers turn times,
 * shops and evidence names into the text of the cells.
 */
#include "cases/CaseExport.h"

#include <QDir>
#include <QFileInfo>
#include <string>
#include <vector>

#include "base/CsvFile.h"
#include "base/TextCodec.h"
#include "cases/BookConnection.h"

namespace {

// Cases read per query while exporting.
constexpr int PageRows = 2000;

std::string Time(const QDateTime& time)
{
    // An invalid time, such as a case never filed, leaves its cell empty.
    return time.isValid() ? FromQt(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : std::string();
}

std::string ShopShown(const CaseRow& row)
{
    // A case whose shop has no name shows the shop's key instead.
    return row.shopName.empty() ? row.shopKey : row.shopName;
}

// The book keeps files inside the data directory (its own folder) by their name there;
// the export gives the whole path, which a spreadsheet or a file manager opens.
std::string WholePath(const QDir& dataDirectory, const QString& file)
{
    // An empty name stays an empty cell rather than becoming the data directory's own path.
    return file.isEmpty() ? std::string() : FromQt(QDir::toNativeSeparators(dataDirectory.absoluteFilePath(file)));
}

} // namespace

int ExportCases(const QString& bookPath, const CaseFilter& filter, const QString& csvPath, QString* problem)
{
    std::vector<std::vector<std::string>> lines;
    // The book lies in the data directory, so its folder is where the evidence names are resolved.
    const QDir dataDirectory(QFileInfo(bookPath).absolutePath());
    {
        // The connection lives in this block, so it is closed before the CSV file is written.
        BookConnection connection(bookPath, true);
        if (!connection.IsOpen()) {
            if (problem)
                *problem = connection.Problem();
            return -1;
        }
        const CaseQueries queries(connection.Database());
        std::optional<CaseCursor> after;
        for (;;) {
            const std::vector<CaseRow> rows = queries.Cases(filter, after, PageRows);
            if (!queries.Problem().isEmpty()) {
                if (problem)
                    *problem = queries.Problem();
                return -1;
            }
            for (const CaseRow& row : rows)
                lines.push_back({row.item, CaseStatusText(row.status), Time(row.statusAt), ShopShown(row), row.link,
                                 row.title, row.similarity >= 0 ? std::to_string(row.similarity) : "", row.verdict,
                                 Time(row.firstSeen), Time(row.lastSeen), Time(row.lastFiled), WholePath(dataDirectory, row.evidence)});
            // A short page is the last; 4500 cases take three queries (2000, 2000, 500), while
            // exactly 4000 take a third query that returns none.
            if (rows.size() < std::size_t(PageRows))
                break;
            after = CaseQueries::CursorAfter(rows.back());
        }
    }
    return SaveCsv(csvPath, CaseExportHeader, lines, problem) ? static_cast<int>(lines.size()) : -1;
}
