#pragma once

#include <QtGlobal>

#include "cases/CaseImport.h"

// The finder's limits that several places must agree on, each written once.

// Listing pages a search reads per source (the first, and next pages followed).
inline constexpr int FewestSearchPages = 1;
inline constexpr int MostSearchPages = 10;
// The side of a picture's icon in the finder's result tables: small enough that a
// laptop's screen shows eight rows.
inline constexpr int FinderIconSide = 48;
// The side of an original's thumbnail in the originals' grid, its name under it.
inline constexpr int OriginalThumbSide = 56;
// A run's report larger than this is none the program wrote: it is passed over, as the
// case book's import passes it over.
inline constexpr qint64 MostReportBytes = MostSourceFileBytes;
