#include "images/EvidencePicture.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace {

constexpr int Margin = 16;
constexpr int Gap = 16;
constexpr int CaptionPixels = 20;
constexpr int CaptionGap = 12;
// Each picture's box: half the width, and no taller than it is wide.
constexpr int PanelSide = (EvidenceWidthLimit - 2 * Margin - Gap) / 2;
const QColor OutlineColour(230, 20, 60);
const QColor OutlineRim(255, 255, 255);
constexpr double RimWidth = 1.5;
const QColor CaptionColour(30, 30, 30);
// Quality steps first; only when the lowest does not fit is the picture made smaller.
constexpr int Qualities[] = {90, 82, 74, 66, 58, 50};
constexpr int LowestQuality = 50;
constexpr double ShrinkStep = 0.8;
constexpr int SmallestSide = 64;

// The factor that fits size into the panel, at most 1: a small picture stays as it is.
double FitFactor(QSize size)
{
    return std::min({1.0, double(PanelSide) / size.width(), double(PanelSide) / size.height()});
}

QImage Reduced(const QImage& picture, double factor)
{
    if (factor >= 1.0)
        return picture;
    return picture.scaled(std::max(1, int(std::lround(picture.width() * factor))),
                          std::max(1, int(std::lround(picture.height() * factor))), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

void DrawPanel(QPainter& painter, const QImage& picture, const QPolygonF& region, QPoint at)
{
    painter.drawImage(at, picture);
    if (region.size() < 2)
        return;
    // Thick enough to see on a large picture, never covering a small one.
    const double width = std::clamp(std::min(picture.width(), picture.height()) / 150.0, 2.0, 5.0);
    painter.save();
    painter.setClipRect(QRect(at, picture.size()));
    painter.setBrush(Qt::NoBrush);
    // A light rim under the coloured line keeps it visible on a picture of the same colour.
    painter.setPen(QPen(OutlineRim, width + 2 * RimWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolygon(region.translated(at));
    painter.setPen(QPen(OutlineColour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolygon(region.translated(at));
    painter.restore();
}

QByteArray Encoded(const QImage& picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
    return writer.write(picture) ? bytes : QByteArray();
}

} // namespace

QImage ComposeEvidencePicture(const QImage& copy, const QPolygonF& copyRegion, const QImage& original,
                              const QPolygonF& originalRegion, const QString& caption)
{
    if (copy.isNull() || original.isNull())
        return {};
    const double copyFactor = FitFactor(copy.size());
    const double originalFactor = FitFactor(original.size());
    const QImage left = Reduced(copy, copyFactor);
    const QImage right = Reduced(original, originalFactor);

    QFont font;
    font.setPixelSize(CaptionPixels);
    const QFontMetrics metrics(font);
    const int picturesWidth = 2 * Margin + Gap + left.width() + right.width();
    // The canvas widens for the caption, up to the limit; the pictures keep their size.
    const int width = std::clamp(metrics.horizontalAdvance(caption) + 2 * Margin, picturesWidth, EvidenceWidthLimit);
    const int picturesHeight = std::max(left.height(), right.height());
    const int height = Margin + picturesHeight + CaptionGap + metrics.height() + Margin;

    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawPanel(painter, left, QTransform::fromScale(left.width() / double(copy.width()), left.height() / double(copy.height())).map(copyRegion),
              QPoint(Margin, Margin));
    DrawPanel(painter, right,
              QTransform::fromScale(right.width() / double(original.width()), right.height() / double(original.height()))
                  .map(originalRegion),
              QPoint(Margin + left.width() + Gap, Margin));
    painter.setFont(font);
    painter.setPen(CaptionColour);
    const QRect captionBox(Margin, Margin + picturesHeight + CaptionGap, width - 2 * Margin, metrics.height());
    painter.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(caption, Qt::ElideMiddle, captionBox.width()));
    painter.end();
    return canvas;
}

QByteArray EncodeEvidenceJpeg(const QImage& picture, const QString& originalPath)
{
    if (picture.isNull())
        return {};
    QImage image = picture.width() > EvidenceWidthLimit
                       ? picture.scaledToWidth(EvidenceWidthLimit, Qt::SmoothTransformation)
                       : picture;
    image.setText(QString::fromLatin1(EvidenceOriginalKey), originalPath);
    for (const int quality : Qualities) {
        const QByteArray bytes = Encoded(image, quality);
        if (!bytes.isEmpty() && bytes.size() < EvidenceBytesLimit)
            return bytes;
    }
    for (;;) {
        const QSize next(int(image.width() * ShrinkStep), int(image.height() * ShrinkStep));
        if (std::min(next.width(), next.height()) < SmallestSide)
            return {};
        image = image.scaled(next, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setText(QString::fromLatin1(EvidenceOriginalKey), originalPath);
        const QByteArray bytes = Encoded(image, LowestQuality);
        if (!bytes.isEmpty() && bytes.size() < EvidenceBytesLimit)
            return bytes;
    }
}
