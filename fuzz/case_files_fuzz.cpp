// The case book's readers of outside text: the shop key of any link or id a page shows,
// the three kinds of CSV file read into the book, and the status rule over whatever
// events they give.
// - A shop key is empty, "id:<number>" (digits, no leading zero) or "link:<…>", and the
//   text of a key reads back as the same key.
// - Every event read from a file has a valid time, and its link is a field of the file.
// - The status rule's changes go forward in time, each to another status, the case's
//   status is the last, and an authorised shop's case is 授权 exactly where open.
// - Every shop the shops file gives has a key, and the file written of them reads back
//   as the same shops.
//
// Input: the first line is the shop text; the whole input is each kind of file.

#include <QByteArray>
#include <QDateTime>
#include <set>

#include "FuzzSupport.h"
#include "base/CsvFile.h"
#include "cases/CaseImport.h"
#include "cases/CaseSummary.h"
#include "cases/ShopKey.h"
#include "cases/ShopsFile.h"

namespace {

void CheckShopKey(const std::string& text)
{
    const std::string key = ShopKeyOf(text);
    if (key.empty())
        return;
    // A seller's number keys as "id:", a shop's as "shop:"; either is its own key again.
    const bool seller = key.starts_with("id:"), shop = key.starts_with("shop:");
    if (seller || shop) {
        const std::string number = key.substr(seller ? 3 : 5);
        FUZZ_CHECK(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos &&
                       (number == "0" || number[0] != '0'),
                   Quoted(text) + " -> " + Quoted(key));
        FUZZ_CHECK(ShopKeyOf(seller ? number : key) == key, Quoted(text) + " -> " + Quoted(key));
        return;
    }
    FUZZ_CHECK(key.starts_with("link:") && key.size() > 5, Quoted(text) + " -> " + Quoted(key));
    FUZZ_CHECK(ShopKeyOf(key.substr(5)) == key, Quoted(text) + " -> " + Quoted(key) + " -> " + Quoted(ShopKeyOf(key.substr(5))));
}

void CheckRule(const std::vector<CaseEventRecord>& events, std::optional<qint64> since, const std::string& input)
{
    const CaseSummary summary = SummariseCase(events, since);
    if (events.empty())
        return;
    FUZZ_CHECK(!summary.changes.empty(), Quoted(input));
    for (std::size_t i = 1; i < summary.changes.size(); ++i) {
        FUZZ_CHECK(summary.changes[i - 1].first < summary.changes[i].first, "changes out of order: " + Quoted(input));
        FUZZ_CHECK(summary.changes[i - 1].second != summary.changes[i].second, "no change: " + Quoted(input));
    }
    FUZZ_CHECK(summary.status == summary.changes.back().second, Quoted(input));
    for (const auto& [at, status] : summary.changes) {
        if (!since || at < *since)
            FUZZ_CHECK(status != CaseStatus::Authorised, "authorised before its time: " + Quoted(input));
        else
            FUZZ_CHECK(!IsOpenStatus(status) || status == CaseStatus::Authorised, "open, not authorised: " + Quoted(input));
    }
}

void CheckShopsFile(const QByteArray& bytes, const std::string& input)
{
    const std::vector<ShopLine> shops = ParseShopsFile(bytes);
    for (const ShopLine& shop : shops)
        FUZZ_CHECK(!ShopKeyOf(shop.given).empty(), Quoted(input));
    const std::vector<ShopLine> again = ParseShopsFile(ShopsFileText(shops));
    FUZZ_CHECK(again.size() == shops.size(), Quoted(input));
    for (std::size_t i = 0; i < shops.size() && i < again.size(); ++i)
        FUZZ_CHECK(again[i].given == shops[i].given && again[i].name == shops[i].name && again[i].kind == shops[i].kind,
                   Quoted(input) + " -> " + Quoted(again[i].given + " " + again[i].name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckShopKey(input.substr(0, input.find('\n')));

    const QByteArray bytes = QByteArray::fromStdString(input);
    CheckShopsFile(bytes, input);
    std::set<std::string> fields;
    for (const auto& record : ParseCsv(bytes))
        fields.insert(record.begin(), record.end());
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString file = QStringLiteral("x/20261201-100000.csv");
    EventBatch all;
    for (EventBatch batch : {FindsFileEvents(bytes, stamp, file), ReportFileEvents(bytes, stamp, file),
                             RechecksFileEvents(bytes, stamp, file)}) {
        all.found.insert(all.found.end(), batch.found.begin(), batch.found.end());
        all.filings.insert(all.filings.end(), batch.filings.begin(), batch.filings.end());
        all.rechecks.insert(all.rechecks.end(), batch.rechecks.begin(), batch.rechecks.end());
    }
    // The events of one case, a second apart in the order the bytes give.
    std::vector<CaseEventRecord> events;
    auto add = [&](EventKind kind, const QDateTime& when, const std::string& result, const std::string& link) {
        FUZZ_CHECK(when.isValid(), "no time: " + Quoted(input));
        FUZZ_CHECK(link.empty() || fields.count(link), "link not in the file: " + Quoted(link));
        CaseEventRecord e;
        e.kind = kind;
        e.at = when.toSecsSinceEpoch() + static_cast<qint64>(events.size() % 7);
        e.result = result;
        events.push_back(std::move(e));
    };
    for (const FoundEvent& e : all.found) {
        FUZZ_CHECK(e.similarity >= 0 && e.similarity <= 100, Quoted(input));
        add(EventKind::Found, e.when, e.verdict, e.link);
    }
    for (const FilingEvent& e : all.filings)
        add(EventKind::Filing, e.when, e.result, e.link);
    for (const RecheckEvent& e : all.rechecks) {
        FUZZ_CHECK(e.similarity >= -1 && e.similarity <= 100, Quoted(input));
        add(EventKind::Recheck, e.when, e.outcome, e.link);
    }
    CheckRule(events, std::nullopt, input);
    CheckRule(events, stamp.toSecsSinceEpoch() + static_cast<qint64>(size % 5), input);
    return 0;
}
