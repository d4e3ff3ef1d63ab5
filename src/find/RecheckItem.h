#pragma once

#include <QImage>
#include <string>

#include "find/FiledComplaints.h"
#include "find/SellerShop.h"
#include "match/MatchResult.h"

// What became of an item complained about, as its page says it.
enum class RecheckOutcome {
    Gone,            // 已下架: HTTP 404/410, or the marketplace's "item gone" page (loaded, no picture of its own, whatever it recommends; no log-in form, no check)
    PicturesRemoved, // 已删图: the item's own pictures were all read, none a copy any more
    StillCopied,     // 仍在盗用: a picture still scores 盗图 or 疑似
    Unreachable,     // 无法打开: the page did not load or refused (403, 429, a person check, ...), or its own pictures could not be read
    NotChecked,      // 未复查: the re-check stopped on a log-in page before this link
};

inline const char* RecheckOutcomeText(RecheckOutcome outcome)
{
    switch (outcome) {
    case RecheckOutcome::Gone: return "已下架";
    case RecheckOutcome::PicturesRemoved: return "已删图";
    case RecheckOutcome::StillCopied: return "仍在盗用";
    case RecheckOutcome::Unreachable: return "无法打开";
    case RecheckOutcome::NotChecked: return "未复查";
    }
    return "";
}

// One filed complaint, looked at again.
struct RecheckItem {
    int index = 0;          // its place among the links asked about
    FiledComplaint complaint;
    RecheckOutcome outcome = RecheckOutcome::Unreachable;
    // In words: 需要登录, 访问受限（403）, 请求过多（429）, 需要验证, HTTP n, 连接失败, 页面加载超时,
    // what the pictures showed.
    std::string reason;
    MatchResult match;      // still copied: the best picture's verdict, similarity and original
    std::string pictureUrl; // still copied: that picture's address
    QImage picture;         // still copied: that picture, at most 160 px a side
    bool ticked = false;    // still 盗图: ticked for the complaint list
    SellerShop shop;        // the shop its page shows, as far as it does
    bool authorisedShop = false; // that shop is one the seller allowed: never ticked
};
