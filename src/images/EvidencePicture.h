#pragma once

#include <QByteArray>
#include <QImage>
#include <QPolygonF>
#include <QString>
#include <QStringList>

// An evidence picture shows a copy found on a listing beside the seller's original it
// matches, each under a label that says which is which, the common region outlined on
// both, and a caption under them (the links, when it was found, the similarity). The
// marketplace takes it as a link's complaint image, so it is kept small enough for any
// upload, and it holds nothing but those pixels: no path, name or other text of the
// seller's machine goes into the file.

// Widest evidence picture, in pixels.
constexpr int EvidenceWidthLimit = 1600;
// An evidence file must be smaller than this many bytes.
constexpr qint64 EvidenceBytesLimit = 1000000;

// The words over each half.
inline const QString EvidenceCopyLabel = QStringLiteral("被投诉商品图片");
inline const QString EvidenceOriginalLabel = QStringLiteral("我的原图");

// What an evidence picture is made of.
struct EvidenceContent {
    QImage copy;              // the picture found on the listing (left)
    QPolygonF copyRegion;     // the common region, in copy's own pixels
    QImage original;          // the seller's original (right)
    QPolygonF originalRegion; // the common region, in original's own pixels
    // The caption's parts in order, kept on one line while they fit, else each going on
    // to the next; a part wider than the picture may be is elided in its middle.
    QStringList caption;
};

// The two pictures side by side, each reduced to fit its half (times pictureScale, which
// encoding lowers when a file would be too large) and never enlarged, each region
// outlined, the labels over them and the caption under them. The text keeps its size
// whatever the pictures' scale. Null when either picture is null.
QImage ComposeEvidencePicture(const EvidenceContent& content, double pictureScale = 1.0);

// The picture as JPEG bytes under bytesLimit, with no text of its own (only what the
// encoder itself writes): the quality is lowered first, then the pictures are made
// smaller, the text staying as large. Empty when even small, coarse pictures do not fit
// (or a picture is null).
QByteArray EncodeEvidenceJpeg(const EvidenceContent& content, qint64 bytesLimit = EvidenceBytesLimit);
