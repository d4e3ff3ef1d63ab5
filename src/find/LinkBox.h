#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "find/FoundItem.h"
#include "find/ItemEvidence.h"
#include "find/ShopRules.h"

// A link offered for the main window's link box, with its item number (empty when the
// link has none).
struct OfferedLink {
    std::string itemNumber;
    std::string link;
};

// The link box's no-repeat rule: appends to the box's text (CR LF lines) each offered link
// whose item is not there yet (a link without item number: whose text is not), none
// twice. Returns the indices of the links added.
std::vector<std::size_t> AppendNewLinks(std::string& box, const std::vector<OfferedLink>& links);

// Hands links to the main window's link box through the no-repeat rule and the seller's
// shop rules (ShopRules): the seller's own items and shops, the shops they allowed, and
// while there are such shops any item whose shop is not known, never go in. A found item's
// link goes in only once its evidence picture is written, or why it could not be is said,
// so a run started meanwhile never files it with the common image.
class LinkHandOver {
public:
    struct Box {
        std::function<std::string()> text;
        std::function<void(const std::string&)> setText;
    };
    // The rules as the seller has them now.
    using Rules = std::function<ShopRules()>;
    // The shop the case book records for an item, for links handed over without one.
    using ShopOf = std::function<SellerShop(const std::string& itemNumber)>;
    LinkHandOver(Box box, QString dataDirectory, Rules rules = {}, ShopOf shopOf = {});

    // The items whose links will go in (indices into items); `saved` follows once their
    // evidence pictures are written and the links are in the box, with how many went in.
    // refused gets the items the rules keep out. myLink is the seller's own item link, for
    // the pictures' captions.
    std::vector<std::size_t> AddFound(const std::vector<FoundItem>& items, const std::string& myLink,
                                      std::function<void(std::size_t added, const EvidenceSaving&)> saved,
                                      std::vector<std::size_t>* refused = nullptr);
    // Links without evidence pictures: in at once.
    std::vector<std::size_t> AddLinks(const std::vector<OfferedLink>& links);
    // Links waiting for their evidence pictures.
    std::size_t Waiting() const { return waiting_.size(); }

    // Why none of these links would go into the box now, for the seller: none offered,
    // all there already, or their shops allowed to use the pictures.
    std::string WhyNoneAdded(const std::vector<OfferedLink>& links, const std::vector<const SellerShop*>& shops = {}) const;

    // "已加入投诉列表：n 个链接" with what became of the evidence pictures.
    static std::string Report(std::size_t added, const EvidenceSaving* saving);

private:
    // The links the rules allow, with their indices.
    std::vector<std::size_t> Allowed(const std::vector<OfferedLink>& links, const std::vector<SellerShop>& shops) const;
    std::vector<std::size_t> Append(const std::vector<OfferedLink>& links);

    Box box_;
    QString dataDirectory_;
    Rules rules_;
    ShopOf shopOf_;
    // Item numbers (or links) whose evidence is being written: not offered twice meanwhile.
    std::set<std::string> waiting_;
    QObject context_;
};
