#pragma once

#include <QByteArray>
#include <QImage>
#include <QPolygonF>
#include <QString>

// An evidence picture shows a copy found on a listing beside the seller's original it
// matches, the common region outlined on both, and one caption line under them (the
// link, when it was found, the similarity). The marketplace takes it as a link's
// complaint image, so it is kept small enough for any upload.

// Widest evidence picture, in pixels.
constexpr int EvidenceWidthLimit = 1600;
// An evidence file must be smaller than this many bytes.
constexpr qint64 EvidenceBytesLimit = 1000000;
// The JPEG's text key that holds the original's absolute path.
constexpr const char* EvidenceOriginalKey = "original";

// The two pictures side by side (copy left, original right), each reduced to fit its
// half and never enlarged, each region (in its own picture's pixels) outlined, the
// caption under them, elided when wider than the picture may be. Null when either
// picture is null.
QImage ComposeEvidencePicture(const QImage& copy, const QPolygonF& copyRegion, const QImage& original,
                              const QPolygonF& originalRegion, const QString& caption);

// The picture as JPEG bytes under EvidenceBytesLimit, carrying originalPath under
// EvidenceOriginalKey: the quality is lowered first, then the size. Empty when even a
// small, coarse version does not fit (or the picture is null).
QByteArray EncodeEvidenceJpeg(const QImage& picture, const QString& originalPath);
