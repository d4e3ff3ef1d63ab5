#pragma once

#include <optional>
#include <string>

// Where a case stands. The numbers are what the book stores: never renumber them.
enum class CaseStatus {
    ToFile = 0,       // 待投诉: found, no complaint accepted yet
    Filed = 1,        // 已投诉: a complaint was accepted, nothing seen since
    StillCopying = 2, // 仍在盗用: up and copying after a complaint was accepted
    PicturesRemoved = 3, // 已删图: the item is up, its pictures no longer copy
    Gone = 4,         // 已下架: the item is gone
    Authorised = 5,   // 授权: an open case of a shop the seller allowed
};
constexpr int CaseStatusCount = 6;

// The status as the tab and the exports show it: 待投诉, 已投诉, 仍在盗用, 已删图, 已下架, 授权.
const char* CaseStatusText(CaseStatus status);
std::optional<CaseStatus> CaseStatusFromText(const std::string& text);
// Open cases are the ones a shop's authorisation covers: the copy is (as far as known) still up.
bool IsOpenStatus(CaseStatus status);
