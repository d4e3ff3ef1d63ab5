/*
 * Turns found items into the rows of a stamped CSV file: one row per item with its link, number,
 * similarity, verdict, picture URL, original, title and mark, then one row per original whose
 * upload failed. SaveStampedCsv writes the file and returns its path, or fills problem.
 */
#include "find/FindsFile.h"

#include "base/CsvFile.h"
#include "base/TextCodec.h"

QString SaveFinds(const QString& dataDirectory, const std::vector<FoundItem>& items, const QDateTime& when,
                  QString* problem, const std::vector<std::pair<QString, std::string>>& uploadFailures)
{
    std::vector<std::vector<std::string>> rows;
    for (const FoundItem& item : items) {
        // An unreadable picture keeps why; the other verdicts stay the bare words the case
        // book's import reads.
        std::string verdict = VerdictText(item.match.verdict);
        // Only an Unreadable verdict with a non-empty note gets the note, in full-width
        // parentheses, after the verdict word.
        if (item.match.verdict == Verdict::Unreadable && !item.match.note.isEmpty())
            verdict += "（" + FromQt(item.match.note) + "）";
        rows.push_back({item.link, item.itemNumber, std::to_string(item.match.similarity), verdict, item.pictureUrl,
                        FromQt(item.match.originalName), item.title, ItemMarkText(item.mark)});
    }
    // Upload failure rows keep all eight fields, most of them empty, so each row lines up with the
    // header's columns.
    for (const auto& [original, why] : uploadFailures)
        rows.push_back({"", "", "", "没能上传图片：" + why, "", FromQt(original), "", ""});
    return SaveStampedCsv(dataDirectory, QStringLiteral("finds"), "链接,商品编号,相似度,结论,候选图片网址,原图,标题,标记",
                          rows, when, problem);
}
