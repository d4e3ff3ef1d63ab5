#include "images/Thumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLocale>

#include "base/RegularFile.h"
#include "base/TextCodec.h"
#include "images/DecodeBudget.h"
#include "toolkit/PictureBox.h"

namespace {

// The reader's own check of the picture it allocates, a second line behind the
// budget: one reduced while decoding (JPEG) is an eighth each way of the claim.
constexpr int ScaledDecodeLimitMb = 32;
constexpr int WholeDecodeLimitMb = static_cast<int>(DecodeBudgetBytes / (1024 * 1024));

// The status strip, as (left, top) to (right, bottom).
constexpr int StripLeft = 0, StripTop = 37, StripRight = PreviewSize, StripBottom = PreviewSize;
constexpr int TextX = 2;
constexpr int TextY = 35;

// The shell's way of writing a size: three significant digits in the largest
// unit below it (1024-based, "KB", "MB").
QString SizeText(qint64 bytes)
{
    int power = 0;
    double value = static_cast<double>(bytes);
    while (value >= 1024.0 && power < 6) {
        value /= 1024.0;
        ++power;
    }
    const int decimals = power == 0 ? 0 : value < 10.0 ? 2 : value < 100.0 ? 1 : 0;
    return QLocale().formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat).trimmed();
}

} // namespace

SizeStatus FileSizeStatus(const std::string& path)
{
    // A FIFO or a device is never opened: its open could wait for ever.
    QFile file;
    if (path.empty() || !OpenRegularFile(path, file))
        return {std::string(), UnreadableColour};
    const qint64 size = file.size();
    return {FromQt(SizeText(size)), size < ImageSizeLimit ? SizeOkColour : SizeTooBigColour};
}

QImage LoadPictureHandle(QIODevice* device, QSize decodeSize, int* width, int* height)
{
    if (!device || !device->isReadable() || device->size() == 0)
        return {};
    QImageReader reader(device);
    // The content decides, so a BMP called .jpg still shows.
    reader.setDecideFormatFromContent(true);
    // Judged from the header before the reader takes it in: a file of a few hundred
    // bytes may claim a picture whose decode would take gigabytes.
    const std::optional<qint64> peak = DecodePeakBytes(reader, decodeSize);
    const QSize own = reader.size();
    if (width)
        *width = own.isValid() ? own.width() : 0;
    if (height)
        *height = own.isValid() ? own.height() : 0;
    if (!peak || *peak > DecodeBudgetBytes)
        return {};
    const bool scaling = decodeSize.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize);
    reader.setAllocationLimit(scaling ? ScaledDecodeLimitMb : WholeDecodeLimitMb);
    if (decodeSize.isValid())
        reader.setScaledSize(decodeSize);
    const DecodeTurn turn;
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    if (decodeSize.isValid() && picture.size() != decodeSize)
        picture = picture.scaled(decodeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QImage LoadPictureHandle(const QByteArray& bytes, QSize decodeSize, int* width, int* height)
{
    if (bytes.isEmpty())
        return {};
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return LoadPictureHandle(&buffer, decodeSize, width, height);
}

ThumbnailData PrepareThumbnail(const std::string& path, DecodeMode mode, qreal pixelRatio)
{
    ThumbnailData data;
    QFile file;
    // Decoded from the file itself: no copy of all its bytes is needed. Only a regular
    // file is opened, so a path that names a FIFO cannot hold the decode.
    if (!path.empty() && OpenRegularFile(path, file)) {
        const int side = qRound(PreviewSize * pixelRatio);
        data.picture = LoadPictureHandle(&file, mode == DecodeMode::PreviewSize ? QSize(side, side) : QSize());
        if (mode == DecodeMode::PreviewSize)
            data.picture.setDevicePixelRatio(pixelRatio);
    }
    data.status = FileSizeStatus(path);
    return data;
}

void DrawLoadingText(PictureBox& box)
{
    box.DrawText(TextX, TextY, "loading");
}

void DrawThumbnail(PictureBox& box, const ThumbnailData& data)
{
    box.DrawPicture(data.picture, 0, 0, PreviewSize, PreviewSize);
    box.SetPen(PenStyle::Null, std::nullopt, data.status.colour);
    box.SetBrush(BrushStyle::Solid, data.status.colour);
    box.DrawRectangle(StripLeft, StripTop, StripRight, StripBottom);
    box.DrawText(TextX, TextY, data.status.text);
}

void ShowThumbnail(PictureBox& box, const std::string& path)
{
    DrawLoadingText(box);
    DrawThumbnail(box, PrepareThumbnail(path, DecodeMode::PreviewSize, box.PixelRatio()));
}
