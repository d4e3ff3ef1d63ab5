#pragma once

#include <QtGlobal>

// The limits and thresholds of one matching engine, all in one place. Distances and
// areas are in working pixels: originals are compared with their longer side brought to
// originalSide, candidates with theirs brought down to candidateSide (larger: a copy may
// be a small part of a collage or a screenshot).
struct MatchSettings {
    // Reading pictures.
    int originalSide = 800;
    int candidateSide = 1024;
    // How much a picture is enlarged. Features pair up across scales by themselves, while
    // enlarged pixels put a copy's details at scales its original never shows them:
    // re-encoded copies of 1000 pixels stopped matching at 1.6 times.
    double largestEnlargement = 1.0;
    // A candidate smaller than this on its longer side (a listing's thumbnail) is enlarged
    // to it: the features of its original at the sizes the original was prepared at are
    // then within the pyramid's reach.
    int smallCandidateSide = 400;
    qint64 largestFileBytes = 64LL * 1024 * 1024;
    // A JPEG whose end-of-image marker is this far or more from its end was cut short.
    int jpegTrailingBytes = 4096;

    // Features. Per original, and as many again for its mirror image; halfFeatures more
    // of each found at half its size, so a copy shown small (a cell of a collage, a
    // screenshot) still meets the coarse features its original's own pyramid holds too few of.
    int originalFeatures = 800;
    int halfFeatures = 400;
    int candidateFeatures = 1350;
    // ORB's pyramid and patch; no features on a picture under smallestFeatureSide either way.
    float pyramidScale = 1.2f;
    int pyramidLevels = 8;
    int patchSize = 31;
    int smallestFeatureSide = 64;
    // Features are spread over a grid of featureGrid x featureGrid cells, chosen from
    // detectedPerKept times as many corners.
    int featureGrid = 8;
    int detectedPerKept = 3;
    // A low corner threshold: flat product shots have little contrast; a picture that
    // still shows too few corners is looked at again with the lowest.
    int cornerThreshold = 6;
    int faintCornerThreshold = 2;
    // Contrast evened out part by part (CLAHE) before features are found.
    double contrastClip = 2.0;
    int contrastTiles = 8;

    // The index of all originals: a vocabulary of about one word per wordFeatures
    // indexed features (at least fewestWords, at most mostWords), trained on at most
    // trainingPerWord samples per word in trainingRounds rounds. A candidate's feature
    // looks in its nearestWords nearest words and votes for the views holding a feature
    // within signatureBits (of the 128 bits kept per feature). Of the rerankViews views
    // with most votes, the shortlist views whose pairs in the index one geometry fits best
    // (rerankIterations rounds of RANSAC each) get the full comparison, the view with
    // most votes always among them.
    int wordFeatures = 48;
    int fewestWords = 256;
    int mostWords = 65536;
    int trainingPerWord = 4;
    int trainingRounds = 4;
    int nearestWords = 2;
    int signatureBits = 20;
    int shortlist = 4;
    int rerankViews = 12;
    int rerankIterations = 500;

    // A feature pairs with its nearest feature of an original when the next nearest there
    // is clearly farther (Lowe's ratio), and with both when both are within pairBits: a
    // repeating pattern (stripes, a row of leaves) fails the ratio, while the geometry
    // keeps whichever partner fits.
    float nearestRatio = 0.8f;
    int pairBits = 40;
    // A feature of an original pairs with at most this many features of a candidate, the
    // most alike. With one, a chance fit between two smooth pictures (a petal and a
    // wallpaper's stripes) made 盗图 of a picture that copied nothing; two find the same
    // copies without it.
    int pairsPerFeature = 2;

    // The seller's marks: features as alike as sameMarkBits (bits of 256), at the same
    // place (within markPlace of the picture's width and height) and size (within
    // markSize times) in fewestMarkFeatures or more features of other originals. Each
    // original is looked for in up to markReferences others spread over the catalogue;
    // a feature recurring in markRecurrence of them (at least two) is on a mark. A mark
    // covers no more than largestMark of an original: a larger region several originals
    // share is a shoot's backdrop or product, and kept. Features of one mark lie within
    // markReach of the picture's diagonal of each other; so do its plain parts (a disc, a
    // frame), the blocks next to it that show detail the originals carrying the mark show
    // alike (by sameBlock, in markRecurrence of them).
    int sameMarkBits = 40;
    double markPlace = 0.025;
    double markSize = 1.3;
    int fewestMarkFeatures = 6;
    int markReferences = 16;
    double markRecurrence = 0.25;
    double largestMark = 0.10;
    double markReach = 0.12;

    // The geometry: a similarity transform fitted with RANSAC.
    double ransacPixels = 8.0;
    int ransacIterations = 2000;
    double ransacConfidence = 0.995;
    int refineIterations = 10;
    // A copy is no smaller than this share, nor larger than its inverse, of the original.
    double smallestScale = 1.0 / 8;
    int fewestInliers = 7; // for any verdict but 无关
    // The pairs that fix the geometry must spread over this share of the original's
    // content (the hull of its features) for 盗图 from copyShare found: pairs heaped on
    // one small part (a mark, a logo, a corner) are no more than 疑似.
    double smallestSpread = 0.05;

    // Once the geometry is known, the candidate is laid over the original and compared
    // block by block (blocks of blockPixels at 1/checkReduction of the working size). A
    // block shows detail when what is left of its grey levels after the best-fitting
    // plane (a flat or smoothly graded area) varies by at least flatBlock; a block of
    // the original counts as found when it and the candidate's both show detail there
    // and that detail correlates by sameBlock or more.
    int checkReduction = 4;
    // Both sides at that size are softened alike (a Gaussian of this many pixels) before
    // they are compared: the original's when it is prepared (and so in the cache), the
    // candidate's once laid over.
    double smallBlur = 1.0;
    int blockPixels = 8;
    double flatBlock = 3.0;
    // The candidate's side is resampled to be laid over, which softens its detail: a
    // copy shown at half size keeps about half of it.
    double laidFlatBlock = 1.5;
    double sameBlock = 0.7;
    // Around the blocks found, the two agree where the original's blocks and the
    // candidate's are both flat and their mean levels are within sameLevel grey levels of
    // the straight line that takes the found blocks' levels of the original to the
    // candidate's (a tint, a change of brightness), when that line's slope is within
    // levelGain times either way.
    double sameLevel = 4.0;
    double levelGain = 2.5;
    // Shares found are of the original's blocks that show detail.
    double copyShare = 0.25; // of the original found in the candidate, the pairs spread: 盗图
    // Below this share found, or where the two agree over less of the original's blocks,
    // the pictures share only a mark, a corner or a small piece: 无关.
    double suspectShare = 0.12;
    // Pairs heaped on one small part count as spread where the two agree (the detail
    // found, and the plain areas at agreeing levels) over agreedExtent of the original's
    // blocks: a blurred original shows all its detail in one small part, and its copy
    // shows the blur around it too, while a piece pasted elsewhere does not. From
    // suspectShare found, 盗图 too where the two agree over mostlyOriginal of the
    // candidate's area.
    double agreedExtent = 0.3;
    double mostlyOriginal = 0.5;
    // A share of an original that shows little detail is a share of few blocks, and
    // chance fills a few: 盗图 needs this many blocks found, 疑似 half as many.
    int fewestFoundBlocks = 10;
    // An unrelated picture's similarity says no more than this, whatever it shares.
    int unrelatedSimilarity = 30;
    // One edge, one line or one flat shape's outline agrees with any edge or line laid
    // over it (a flat illustration's one wavy edge with another's, or with a wallpaper's
    // grid). 盗图 needs the original to show fewestSpreadBlocks blocks, off its marks, of
    // detail that is more than one edge or line (SpreadDetail: edges that cross or turn
    // by crossingDetail, or detail all around), and fewestSpreadFound of them among the
    // blocks found. An original with fewer can have no copy told from chance, and is named
    // as too plain to be matched. One wavy edge shows none or one; a blurred photograph's
    // sharp part ten or more.
    int fewestSpreadBlocks = 5;
    int fewestSpreadFound = 2;
    double crossingDetail = 0.1;

    // Where no view's pairs make a copy, each view of the shortlist is looked for whole in
    // the candidate by the correlation of its detail (its grey levels less their blur of
    // wholeBlur pixels): with the candidate at wholeCoarseSide pixels, the view's longer
    // side from wholeSmallest of the candidate's up by wholeStep; at the best wholePlaces
    // places that correlate by wholeCoarseScore, again with the candidate at wholeFineSide,
    // sizes within a step either way in wholeFineSteps each side. A place that correlates
    // by wholeFineScore is laid over and compared block by block like any other geometry,
    // and counts only where the two agree as a whole copy does: over wholeShare of the
    // view's detail found, and of its blocks agreeing. A band of a streaked picture pasted
    // elsewhere, or streaks laid over ripples, agree over a quarter to under a half.
    bool wholeSearch = true;
    int wholeCoarseSide = 128;
    double wholeSmallest = 0.3;
    double wholeStep = 1.1;
    double wholeBlur = 2.0;
    double wholeCoarseScore = 0.35;
    int wholePlaces = 3;
    int wholeFineSide = 512;
    int wholeFineSteps = 3;
    double wholeFineScore = 0.25;
    double wholeShare = 0.6;

    // What the note says: turns and scale changes below these are taken for none; shares
    // of the original, and of the candidate, that the original's outline must leave out
    // before the copy counts as cropped, set among other things, or framed.
    double noticedDegrees = 3;
    double noticedScale = 0.12;
    double croppedBelow = 0.85;
    double collageBelow = 0.6;
    double framedBelow = 0.93;

    // The cache of prepared originals, when the engine has a folder for it: least recently
    // used entries go once it holds more than this.
    qint64 cacheLimitBytes = 1536LL * 1024 * 1024;

    int threads = 0; // 0: one per core
};
