#pragma once

#include <QImage>
#include <string>

#include "find/FiledComplaints.h"
#include "match/MatchResult.h"

// What became of an item complained about.
enum class RecheckOutcome {
    Gone,            // 已下架: the page answers an HTTP error, or shows no picture of an item
    PicturesRemoved, // 已删图: the page shows pictures, none a copy any more
    StillCopied,     // 仍在盗用: a picture still scores 盗图 or 疑似
    Unreachable,     // 无法打开: the page did not load, a second try included
};

inline const char* RecheckOutcomeText(RecheckOutcome outcome)
{
    switch (outcome) {
    case RecheckOutcome::Gone: return "已下架";
    case RecheckOutcome::PicturesRemoved: return "已删图";
    case RecheckOutcome::StillCopied: return "仍在盗用";
    case RecheckOutcome::Unreachable: return "无法打开";
    }
    return "";
}

// One filed complaint, looked at again.
struct RecheckItem {
    FiledComplaint complaint;
    RecheckOutcome outcome = RecheckOutcome::Unreachable;
    std::string reason;     // in words: "HTTP 404", the load's failure, what the pictures showed
    MatchResult match;      // still copied: the best picture's verdict, similarity and original
    std::string pictureUrl; // still copied: that picture's address
    QImage picture;         // still copied: that picture, at most 160 px a side
    bool ticked = false;    // still 盗图: ticked for the complaint list
};
