#include "find/LinkBox.h"

#include <unordered_set>

#include "base/ItemNumbers.h"
#include "base/TextSplit.h"

std::vector<std::size_t> AppendNewLinks(std::string& box, const std::vector<OfferedLink>& links)
{
    std::vector<std::size_t> added;
    std::unordered_set<std::string> there;
    for (const std::string& line : SplitCrLf(box)) {
        const std::string number = ItemNumberOfLink(line);
        there.insert(number.empty() ? line : number);
    }
    std::string appended;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const std::string number = ItemNumberOfLink(links[k].itemNumber.empty() ? links[k].link : links[k].itemNumber);
        if (!there.insert(number.empty() ? links[k].link : number).second)
            continue;
        appended += links[k].link + "\r\n";
        added.push_back(k);
    }
    if (!appended.empty()) {
        if (!box.empty() && !box.ends_with("\r\n"))
            box += "\r\n";
        box += appended;
    }
    return added;
}

LinkHandOver::LinkHandOver(Box box, QString dataDirectory, Authorised authorised)
    : box_(std::move(box)), dataDirectory_(std::move(dataDirectory)), authorised_(std::move(authorised))
{
}

std::vector<std::size_t> LinkHandOver::Append(const std::vector<OfferedLink>& links,
                                              const std::vector<const SellerShop*>& shops)
{
    if (!box_.text || !box_.setText)
        return {};
    // An authorised shop's link is never offered to the box at all.
    std::vector<OfferedLink> allowed;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (authorised_ && authorised_(links[k].itemNumber, k < shops.size() ? shops[k] : nullptr))
            continue;
        allowed.push_back(links[k]);
        at.push_back(k);
    }
    std::string box = box_.text();
    std::vector<std::size_t> added = AppendNewLinks(box, allowed);
    if (!added.empty())
        box_.setText(box);
    for (std::size_t& k : added)
        k = at[k];
    return added;
}

std::vector<std::size_t> LinkHandOver::AddLinks(const std::vector<OfferedLink>& links)
{
    return Append(links, {});
}

std::vector<std::size_t> LinkHandOver::AddFound(const std::vector<FoundItem>& items, const std::string& myLink,
                                                std::function<void(std::size_t, const EvidenceSaving&)> saved)
{
    std::vector<OfferedLink> links;
    std::vector<const SellerShop*> shops;
    for (const FoundItem& item : items) {
        links.push_back({item.itemNumber, item.link});
        shops.push_back(&item.shop);
    }
    const std::vector<std::size_t> added = Append(links, shops);
    std::vector<FoundItem> addedItems;
    for (std::size_t k : added)
        addedItems.push_back(items[k]);
    if (addedItems.empty()) {
        if (saved)
            saved(0, {});
    } else {
        SaveEvidenceOf(addedItems, dataDirectory_, myLink, &context_,
                       [count = addedItems.size(), saved = std::move(saved)](const EvidenceSaving& saving) {
                           if (saved)
                               saved(count, saving);
                       });
    }
    return added;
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
    std::size_t authorised = 0;
    std::vector<OfferedLink> rest;
    for (std::size_t k = 0; k < links.size(); ++k) {
        if (authorised_ && authorised_(links[k].itemNumber, k < shops.size() ? shops[k] : nullptr))
            ++authorised;
        else
            rest.push_back(links[k]);
    }
    std::string box = box_.text ? box_.text() : std::string();
    const std::size_t there = rest.size() - AppendNewLinks(box, rest).size();
    std::string why;
    if (there > 0)
        why = std::to_string(there) + " 个已经在投诉列表里";
    if (authorised > 0)
        why += (why.empty() ? "" : "，") + std::to_string(authorised) + " 个是授权店铺的";
    return why.empty() ? "投诉列表不能写入" : why;
}
