#pragma once

#include "match/MatchPicture.h"
#include "match/MatchResult.h"
#include "match/MatchSettings.h"
#include "match/OriginalSet.h"

// Judges one decoded candidate picture against every original: the verdict, the most
// alike original, what the copy did to it, and the common region in both pictures.
// Only the original's area in the common region counts, never the number of alike
// features, so a shared corner or logo is no copy however sharp it is.
MatchResult JudgeCandidate(const MatchPicture& candidate, const OriginalSet& originals, const MatchSettings& settings);
