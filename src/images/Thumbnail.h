#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <string>

class PictureBox;
class QIODevice;

// Files of this many bytes or more are flagged red on their preview.
constexpr qint64 ImageSizeLimit = 5000000;
constexpr int PreviewSize = 45;
const QColor SizeOkColour(216, 255, 0);
const QColor SizeTooBigColour(255, 0, 0);
const QColor UnreadableColour(0, 0, 0);

// How a preview decodes its file: straight to the preview size (the reader scales
// while decoding, so a big JPEG never exists at full size), or the whole picture
// first and then reduced.
enum class DecodeMode { PreviewSize, FullSize };

struct SizeStatus {
    std::string text; // the platform's wording of the size; empty when unreadable
    QColor colour;
};

// Size text and status colour of a file: yellow-green below the limit, red at it
// and above, black without text when the file cannot be opened or is no regular file
// (a FIFO, a device, a folder).
SizeStatus FileSizeStatus(const std::string& path);

// Decodes image bytes of any format the platform reads, whatever the file is
// called. With a valid decodeSize the picture comes back at that size (aspect not
// kept). Null when the bytes are empty or undecodable, or when their header shows
// the decode would hold more than its budget (DecodeBudget.h).
// width and height, when asked for, receive the picture's own size in pixels.
QImage LoadPictureHandle(const QByteArray& bytes, QSize decodeSize = {}, int* width = nullptr,
                         int* height = nullptr);
QImage LoadPictureHandle(QIODevice* device, QSize decodeSize = {}, int* width = nullptr, int* height = nullptr);

// Everything a preview needs, made without touching any widget, so any thread may
// make it. pixelRatio is the preview box's (PictureBox::PixelRatio, read on the
// interface thread): a preview-size decode gives PreviewSize times it pixels each
// way, carrying that ratio, so the box draws it pixel for pixel.
struct ThumbnailData {
    QImage picture; // null: no picture
    SizeStatus status;
};
ThumbnailData PrepareThumbnail(const std::string& path, DecodeMode mode = DecodeMode::PreviewSize,
                               qreal pixelRatio = 1.0);

// Interface thread: the "loading" text where the size will go.
void DrawLoadingText(PictureBox& box);
// Interface thread: the picture over the whole box, the status strip and the size text.
void DrawThumbnail(PictureBox& box, const ThumbnailData& data);
// Interface thread: the whole preview of one file, drawn over what the box shows.
void ShowThumbnail(PictureBox& box, const std::string& path);
