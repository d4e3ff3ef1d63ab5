/*
 * Links go into the box's CR LF text keyed by item number, or by the whole link when it has none,
 * so an item already there is never added again. LinkHandOver first filters links through the
 * current ShopRules in Allowed, looking up unknown shops through shopOf_. AddLinks appends at
 * once. AddFound reserves its accepted links in waiting_ while SaveEvidenceOf writes their
 * pictures, and appends them only in its callback. WhyNoneAdded runs the same filtering against a
 * copy of the box text, only to count why nothing would go in.
 */
#include "find/LinkBox.h"

#include <unordered_set>

#include "base/ItemNumbers.h"
#include "base/TextSplit.h"

std::vector<std::size_t> AppendNewLinks(std::string& box, const std::vector<OfferedLink>& links)
{
    std::vector<std::size_t> added;
    std::unordered_set<std::string> there;
    // A box line with an item number is keyed by that number, so another URL for the same item
    // counts as already there. A line without one is keyed by its own text.
    for (const std::string& line : SplitCrLf(box)) {
        const std::string number = ItemNumberOfLink(line);
        there.insert(number.empty() ? line : number);
    }
    std::string appended;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const std::string number = ItemNumberOfLink(links[k].itemNumber.empty() ? links[k].link : links[k].itemNumber);
        // Offered links share the set with the box lines, so of two offered links to one item only
        // the first is appended.
        if (!there.insert(number.empty() ? links[k].link : number).second)
            continue;
        appended += links[k].link + "\r\n";
        added.push_back(k);
    }
    if (!appended.empty()) {
        // Without this separator the first appended link would run on from the box's last line.
        if (!box.empty() && !box.ends_with("\r\n"))
            box += "\r\n";
        box += appended;
    }
    return added;
}

namespace {

std::string KeyOf(const OfferedLink& link)
{
    const std::string number = ItemNumberOfLink(link.itemNumber.empty() ? link.link : link.itemNumber);
    return number.empty() ? link.link : number;
}

} // namespace

LinkHandOver::LinkHandOver(Box box, QString dataDirectory, Rules rules, ShopOf shopOf)
    : box_(std::move(box)), dataDirectory_(std::move(dataDirectory)), rules_(std::move(rules)), shopOf_(std::move(shopOf))
{
}

std::vector<std::size_t> LinkHandOver::Allowed(const std::vector<OfferedLink>& links,
                                               const std::vector<SellerShop>& shops) const
{
    std::vector<std::size_t> allowed;
    // The rules are fetched once per call; with no Rules function the default ShopRules decide.
    const ShopRules rules = rules_ ? rules_() : ShopRules();
    for (std::size_t k = 0; k < links.size(); ++k) {
        const std::string number = ItemNumberOfLink(links[k].itemNumber.empty() ? links[k].link : links[k].itemNumber);
        // A shops list shorter than links counts the rest as unknown. An unknown shop is looked up
        // by item number only when a lookup is given and the number is known.
        SellerShop shop = k < shops.size() ? shops[k] : SellerShop{};
        if (!shop.Known() && shopOf_ && !number.empty())
            shop = shopOf_(number);
        if (rules.MayFile(number, shop))
            allowed.push_back(k);
    }
    return allowed;
}

std::vector<std::size_t> LinkHandOver::Append(const std::vector<OfferedLink>& links)
{
    // Without both accessors nothing can be written, so no index is returned.
    if (!box_.text || !box_.setText)
        return {};
    std::string box = box_.text();
    std::vector<std::size_t> added = AppendNewLinks(box, links);
    // The box is written only when something was actually appended.
    if (!added.empty())
        box_.setText(box);
    return added;
}

std::vector<std::size_t> LinkHandOver::AddLinks(const std::vector<OfferedLink>& links)
{
    const std::vector<std::size_t> allowed = Allowed(links, {});
    std::vector<OfferedLink> offered;
    for (std::size_t k : allowed)
        if (!waiting_.count(KeyOf(links[k])))
            offered.push_back(links[k]);
    std::vector<std::size_t> added = Append(offered);
    for (std::size_t& k : added)
        k = allowed[k];
    return added;
}

std::vector<std::size_t> LinkHandOver::AddFound(const std::vector<FoundItem>& items, const std::string& myLink,
                                                std::function<void(std::size_t, const EvidenceSaving&)> saved,
                                                std::vector<std::size_t>* refused)
{
    std::vector<OfferedLink> links;
    std::vector<SellerShop> shops;
    for (const FoundItem& item : items) {
        links.push_back({item.itemNumber, item.link});
        shops.push_back(item.shop);
    }
    const std::vector<std::size_t> allowed = Allowed(links, shops);
    if (refused) {
        refused->clear();
        // allowed is ascending, so one pass pairs each item with the next allowed index. For
        // example, with three items and allowed {0, 2}, refused becomes {1}.
        for (std::size_t k = 0, a = 0; k < items.size(); ++k) {
            if (a < allowed.size() && allowed[a] == k)
                ++a;
            else
                refused->push_back(k);
        }
    }
    // What the box would take now, none twice and none already waiting for its picture.
    std::vector<OfferedLink> offered;
    std::vector<std::size_t> at;
    for (std::size_t k : allowed)
        if (!waiting_.count(KeyOf(links[k]))) {
            offered.push_back(links[k]);
            at.push_back(k);
        }
    // This works on a copy: the box is not written here, only tested for which links it would take
    // now. The real append waits for the evidence.
    std::string box = box_.text ? box_.text() : std::string();
    std::vector<std::size_t> accepted = AppendNewLinks(box, offered);
    std::vector<FoundItem> going;
    std::vector<OfferedLink> goingLinks;
    for (std::size_t& k : accepted) {
        // accepted indexes `offered`; `at` turns each index back into an index into items.
        k = at[k];
        going.push_back(items[k]);
        goingLinks.push_back(links[k]);
        // The reservation keeps a later AddFound or AddLinks from offering this item again while
        // its picture is being written.
        waiting_.insert(KeyOf(links[k]));
    }
    // With nothing accepted, `saved` is called at once, before AddFound returns, with 0 and an
    // empty EvidenceSaving.
    if (going.empty()) {
        if (saved)
            saved(0, {});
        return accepted;
    }
    SaveEvidenceOf(going, dataDirectory_, myLink, &context_,
                   [this, goingLinks, saved = std::move(saved)](const EvidenceSaving& saving) {
                       for (const OfferedLink& link : goingLinks)
                           waiting_.erase(KeyOf(link));
                       // Every link now has its picture, or why not has been said: in they go.
                       const std::size_t added = Append(goingLinks).size();
                       if (saved)
                           saved(added, saving);
                   });
    return accepted;
}

std::string LinkHandOver::Report(std::size_t added, const EvidenceSaving* saving)
{
    std::string line = "已加入投诉列表：" + std::to_string(added) + " 个链接";
    if (!saving)
        return line;
    if (saving->saved > 0)
        line += "；证据图片已保存 " + std::to_string(saving->saved) + " 张";
    if (!saving->problems.empty()) {
        // At most a few reasons, so the status line stays one line.
        constexpr std::size_t Shown = 3;
        line += "；证据图片没有保存：";
        // Only the first three problems are named. For example, with five problems three reasons
        // are listed and then the total count 5.
        for (std::size_t i = 0; i < saving->problems.size() && i < Shown; ++i)
            line += (i ? "；" : "") + saving->problems[i];
        if (saving->problems.size() > Shown)
            line += "；等 " + std::to_string(saving->problems.size()) + " 个";
    }
    return line;
}

std::string LinkHandOver::WhyNoneAdded(const std::vector<OfferedLink>& links, const std::vector<const SellerShop*>& shops) const
{
    if (links.empty())
        return "没有勾选的链接";
    std::vector<SellerShop> known;
    for (std::size_t k = 0; k < links.size(); ++k)
        known.push_back(k < shops.size() && shops[k] ? *shops[k] : SellerShop{});
    const std::vector<std::size_t> allowed = Allowed(links, known);
    std::vector<OfferedLink> rest;
    for (std::size_t k : allowed)
        rest.push_back(links[k]);
    // refused counts the links the rules keep out, whatever their place in the box.
    const std::size_t refused = links.size() - rest.size();
    std::string box = box_.text ? box_.text() : std::string();
    // Appending to a copy tells which allowed links the box would not take. These are the ones
    // already in it, or a repeat of an earlier link in the same list.
    const std::size_t there = rest.size() - AppendNewLinks(box, rest).size();
    std::string why;
    if (there > 0)
        why = std::to_string(there) + " 个已经在投诉列表里";
    if (refused > 0)
        why += (why.empty() ? "" : "，") + std::to_string(refused) + " 个是授权店铺、自己的店铺或店铺还不知道的";
    // The last message is returned when both counts are zero, that is, when every link is allowed
    // and new.
    return why.empty() ? "投诉列表不能写入" : why;
}
