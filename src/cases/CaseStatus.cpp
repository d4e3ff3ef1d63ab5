/*
 * Maps statuses to their display texts and back through one table indexed by the enum's number,
 * and tells which statuses are open.
 */
#include "cases/CaseStatus.h"

#include <array>

namespace {
// The order must match the enum's numbers, since a status's number is its index here.
constexpr std::array<const char*, CaseStatusCount> Texts = {"待投诉", "已投诉", "仍在盗用", "已删图", "已下架", "授权"};
} // namespace

const char* CaseStatusText(CaseStatus status)
{
    const auto index = static_cast<std::size_t>(status);
    return index < Texts.size() ? Texts[index] : "";
}

std::optional<CaseStatus> CaseStatusFromText(const std::string& text)
{
    for (std::size_t i = 0; i < Texts.size(); ++i)
        if (text == Texts[i])
            return static_cast<CaseStatus>(i);
    return std::nullopt;
}

bool IsOpenStatus(CaseStatus status)
{
    return status == CaseStatus::ToFile || status == CaseStatus::Filed || status == CaseStatus::StillCopying ||
           status == CaseStatus::Authorised;
}
