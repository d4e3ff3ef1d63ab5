/*
 * Turns each re-check item into one CSV row, in the order given, and hands the rows with their
 * header to SaveStampedCsv, which returns the saved path or the problem.
 */
#include "find/RechecksFile.h"

#include "base/CsvFile.h"

QString SaveRechecks(const QString& dataDirectory, const std::vector<RecheckItem>& items, const QDateTime& when,
                     QString* problem)
{
    std::vector<std::vector<std::string>> rows;
    for (const RecheckItem& item : items) {
        // Similarity and picture address are filled only for StillCopied; every other outcome
        // leaves both cells empty.
        const bool copied = item.outcome == RecheckOutcome::StillCopied;
        rows.push_back({item.complaint.link, item.complaint.itemNumber,
                        item.complaint.filed.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(),
                        RecheckOutcomeText(item.outcome), copied ? std::to_string(item.match.similarity) : "",
                        copied ? item.pictureUrl : "", item.reason});
    }
    return SaveStampedCsv(dataDirectory, QStringLiteral("rechecks"), "链接,商品编号,投诉日期,复查结论,相似度,候选图片网址,说明",
                          rows, when, problem);
}
