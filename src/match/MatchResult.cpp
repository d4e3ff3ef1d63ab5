/*
 * Gives each verdict the word the seller reads; any value outside the four named verdicts gets an
 * empty string.
 */
#include "match/MatchResult.h"

const char* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Copy:
        return "盗图";
    case Verdict::Suspect:
        return "疑似";
    case Verdict::Unrelated:
        return "无关";
    case Verdict::Unreadable:
        return "无法读取";
    }
    return "";
}
