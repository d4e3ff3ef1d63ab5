#pragma once

#include <QtGlobal>

// The limits and thresholds of one matching engine. Distances and areas are in working
// pixels: originals are compared with their longer side brought to originalSide,
// candidates with theirs brought down to candidateSide (larger: a copy may be a small
// part of a collage or a screenshot).
struct MatchSettings {
    int originalSide = 800;
    int candidateSide = 1024;
    // How much a small picture is enlarged. Features pair up across scales by
    // themselves, while enlarged pixels put a copy's details at scales its original
    // never shows them: re-encoded copies of 1000 pixels stopped matching at 1.6 times.
    double largestEnlargement = 1.0;
    // Per original, and as many again for its mirror image; halfFeatures more of each
    // found at half its size, so a copy shown small (a cell of a collage, a screenshot)
    // still meets the coarse features its original's own pyramid holds too few of.
    int originalFeatures = 800;
    int halfFeatures = 400;
    int candidateFeatures = 1350;
    // A candidate's feature votes for the view of an original that holds its nearest
    // feature, within voteBits (bits of 256); the views with most votes get the full
    // comparison.
    int voteBits = 64;
    int shortlist = 4;
    // A feature pairs with its nearest feature of an original when the next nearest there
    // is clearly farther (Lowe's ratio), and with both when both are within pairBits: a
    // repeating pattern (stripes, a row of leaves) fails the ratio, while the geometry
    // keeps whichever partner fits.
    float nearestRatio = 0.8f;
    int pairBits = 40;
    // Features of an original as alike as this (bits of 256) to a feature of another
    // original count as the same mark.
    int sameMarkBits = 40;
    // A mark covers no more than this share of an original; a larger region two originals
    // share is the same picture shown twice, and kept.
    double largestMark = 0.10;
    double ransacPixels = 8.0;
    // Once the geometry is known, the candidate is laid over the original and compared
    // block by block (blocks of blockPixels at 1/checkReduction of the working size):
    // a block of the original that shows something (its grey levels vary by at least
    // flatBlock) counts as found when the two correlate by sameBlock or more.
    int checkReduction = 4;
    int blockPixels = 8;
    double flatBlock = 3.0;
    double sameBlock = 0.7;
    int fewestInliers = 7;         // for any verdict but 无关
    // Shares are of the blocks that show something.
    double copyShare = 0.25;       // of the original found in the candidate: 盗图
    double suspectShare = 0.12;    // below this the pictures share only a mark or a corner
    double mostlyOriginal = 0.5;   // share of the candidate that is the original: 盗图 too
    qint64 largestFileBytes = 64LL * 1024 * 1024;
    int threads = 0; // 0: one per core
};
