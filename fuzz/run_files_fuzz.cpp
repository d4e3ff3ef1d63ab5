// The files a run leaves and reads back: a report (RFC 4180) and pending.txt.
// - Any bytes parse as a report and as pending links without fault; every pending
//   link is valid UTF-8, one line, not blank; every link to retry is a link of a record.
// - The filed complaints read from a report are links of its records, each item once,
//   with a time on or after the date asked for.
// - Fields written by the CSV writer parse back exactly as they were (spreadsheet-safe
//   apostrophes and quotes taken off again), alone and as the links of a report to retry.
//
// Input: fields separated by zero bytes (taken as UTF-8 with broken sequences
// replaced, as the run's texts are), the whole input also read as a file.

#include <QString>
#include <QStringDecoder>

#include <set>

#include "FuzzSupport.h"
#include "find/FiledComplaints.h"
#include "run/PendingLinks.h"
#include "run/RunReport.h"
#include "run/RunText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    for (const std::string& link : PendingLinksFromBytes(bytes)) {
        const QByteArray raw = QByteArray::fromStdString(link);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        const QString text = utf8(raw);
        FUZZ_CHECK(!utf8.hasError() && text.toUtf8() == raw, "not UTF-8: " + Quoted(link));
        FUZZ_CHECK(link.find_first_of("\r\n") == std::string::npos && !IsBlankLine(link), "bad line " + Quoted(link));
    }
    const auto records = ParseCsv(bytes);
    for (const std::string& link : LinksToRetry(bytes)) {
        bool found = false;
        for (const auto& record : records)
            for (const std::string& field : record)
                found = found || field == link;
        FUZZ_CHECK(found, "retry link not in the report: " + Quoted(link));
    }

    const QDate since(2020, 1, 1);
    std::set<std::string> items;
    for (const FiledComplaint& complaint : FiledComplaintsIn({bytes, bytes}, since)) {
        bool found = false;
        for (const auto& record : records)
            for (const std::string& field : record)
                found = found || field == complaint.link;
        FUZZ_CHECK(found && !complaint.link.empty(), "filed link not in the report: " + Quoted(complaint.link));
        FUZZ_CHECK(complaint.filed.isValid() && complaint.filed.date() >= since, "filed before the date: " + Quoted(complaint.link));
        const std::string key = complaint.itemNumber.empty() ? "link " + complaint.link : complaint.itemNumber;
        FUZZ_CHECK(items.insert(key).second, "item twice: " + Quoted(key));
    }

    std::vector<std::string> fields;
    for (const QByteArray& part : bytes.split('\0'))
        fields.push_back(
            QString(QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom)(part))
                .remove(QChar::ReplacementCharacter)
                .toStdString());
    const std::string line = CsvLine(fields);
    const std::vector<std::vector<std::string>> record{fields};
    FUZZ_CHECK(ParseCsv(QByteArray::fromStdString(line)) == record, "round trip of " + Quoted(line));
    // Behind the mark a file starts with, as its records always are.
    FUZZ_CHECK(ParseCsv(QByteArray::fromStdString("\xEF\xBB\xBF" + line)) == record,
               "round trip behind the mark of " + Quoted(line));

    // Each field as the link of a report row the run could not file: the retry gets every
    // link back exactly, in order.
    std::string report = "\xEF\xBB\xBF序号,链接,商品编号,结果\r\n";
    std::vector<std::string> links;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        report += CsvLine({std::to_string(i + 1), fields[i], "", ResultNotAccepted});
        if (!fields[i].empty())
            links.push_back(fields[i]);
    }
    FUZZ_CHECK(LinksToRetry(QByteArray::fromStdString(report)) == links, "links to retry of " + Quoted(report));
    return 0;
}
