#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "find/FoundItem.h"
#include "find/ItemEvidence.h"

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

// Hands links to the main window's link box through the no-repeat rule; the links of
// found items also get their evidence pictures, saved in the background, which the run
// uploads as their complaint images.
class LinkHandOver {
public:
    struct Box {
        std::function<std::string()> text;
        std::function<void(const std::string&)> setText;
    };
    // Whether the item (its shop, when known) belongs to a shop the seller allowed to use
    // their pictures: such a link never goes into the box.
    using Authorised = std::function<bool(const std::string& itemNumber, const SellerShop* shop)>;
    LinkHandOver(Box box, QString dataDirectory, Authorised authorised = {});

    // The links added (at once); `saved` follows once their evidence pictures are saved,
    // with how many links were added. myLink is the seller's own item link, for the
    // pictures' captions.
    std::vector<std::size_t> AddFound(const std::vector<FoundItem>& items, const std::string& myLink,
                                      std::function<void(std::size_t added, const EvidenceSaving&)> saved);
    std::vector<std::size_t> AddLinks(const std::vector<OfferedLink>& links);

    // Why none of these links would go into the box now, for the seller: none offered,
    // all there already, or their shops allowed to use the pictures.
    std::string WhyNoneAdded(const std::vector<OfferedLink>& links, const std::vector<const SellerShop*>& shops = {}) const;

    // "已加入投诉列表：n 个链接" with what became of the evidence pictures.
    static std::string Report(std::size_t added, const EvidenceSaving* saving);

private:
    std::vector<std::size_t> Append(const std::vector<OfferedLink>& links, const std::vector<const SellerShop*>& shops);

    Box box_;
    QString dataDirectory_;
    Authorised authorised_;
    QObject context_;
};
