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
#include <vector>

namespace {

constexpr int Margin = 16;
constexpr int Gap = 16;
// Text sizes in pixels, never scaled: the reviewer at the marketplace must read them.
constexpr int LabelPixels = 22;
constexpr int CaptionPixels = 20;
constexpr int LabelGap = 8;
constexpr int CaptionGap = 12;
const QString PartSeparator = QStringLiteral("    ");
// Each picture's box: half the width, and no taller than it is wide.
constexpr int PanelSide = (EvidenceWidthLimit - 2 * Margin - Gap) / 2;
const QColor OutlineColour(230, 20, 60);
const QColor OutlineRim(255, 255, 255);
constexpr double RimWidth = 1.5;
const QColor TextColour(30, 30, 30);
// Quality steps first; only when the lowest does not fit are the pictures made smaller.
constexpr int Qualities[] = {90, 82, 74, 66, 58, 50};
constexpr int LowestQuality = 50;
constexpr double ShrinkStep = 0.8;
// Pictures at a tenth of their box are too small to prove anything.
constexpr double SmallestScale = 0.1;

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

QFont TextFont(int pixels, bool bold)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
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

// The caption's parts laid into lines of at most width pixels.
std::vector<QString> CaptionLines(const QStringList& parts, const QFontMetrics& metrics, int width)
{
    std::vector<QString> lines;
    QString line;
    for (const QString& part : parts) {
        const QString shown = metrics.elidedText(part, Qt::ElideMiddle, width);
        if (line.isEmpty()) {
            line = shown;
        } else if (metrics.horizontalAdvance(line + PartSeparator + shown) <= width) {
            line += PartSeparator + shown;
        } else {
            lines.push_back(line);
            line = shown;
        }
    }
    if (!line.isEmpty())
        lines.push_back(line);
    return lines;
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

QImage ComposeEvidencePicture(const EvidenceContent& content, double pictureScale)
{
    const QImage& copy = content.copy;
    const QImage& original = content.original;
    if (copy.isNull() || original.isNull())
        return {};
    const QImage left = Reduced(copy, FitFactor(copy.size()) * pictureScale);
    const QImage right = Reduced(original, FitFactor(original.size()) * pictureScale);

    const QFont labelFont = TextFont(LabelPixels, true);
    const QFont captionFont = TextFont(CaptionPixels, false);
    const QFontMetrics labelMetrics(labelFont), captionMetrics(captionFont);
    // A column is as wide as its picture or its label, whichever is wider.
    const int leftColumn = std::max(left.width(), labelMetrics.horizontalAdvance(EvidenceCopyLabel));
    const int rightColumn = std::max(right.width(), labelMetrics.horizontalAdvance(EvidenceOriginalLabel));
    const int picturesWidth = 2 * Margin + Gap + leftColumn + rightColumn;
    // The canvas widens for the caption on one line, up to the limit; the pictures keep their size.
    const int oneLine = captionMetrics.horizontalAdvance(content.caption.join(PartSeparator));
    const int width = std::clamp(oneLine + 2 * Margin, picturesWidth, EvidenceWidthLimit);
    const std::vector<QString> lines = CaptionLines(content.caption, captionMetrics, width - 2 * Margin);

    const int picturesTop = Margin + labelMetrics.height() + LabelGap;
    const int picturesHeight = std::max(left.height(), right.height());
    const int captionTop = picturesTop + picturesHeight + CaptionGap;
    const int height = captionTop + int(lines.size()) * captionMetrics.lineSpacing() + Margin;

    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto regionIn = [](const QImage& shown, const QImage& source, const QPolygonF& region) {
        return QTransform::fromScale(shown.width() / double(source.width()), shown.height() / double(source.height()))
            .map(region);
    };
    const int rightX = Margin + leftColumn + Gap;
    DrawPanel(painter, left, regionIn(left, copy, content.copyRegion),
              QPoint(Margin + (leftColumn - left.width()) / 2, picturesTop));
    DrawPanel(painter, right, regionIn(right, original, content.originalRegion),
              QPoint(rightX + (rightColumn - right.width()) / 2, picturesTop));

    painter.setPen(TextColour);
    painter.setFont(labelFont);
    painter.drawText(QRect(Margin, Margin, leftColumn, labelMetrics.height()), Qt::AlignCenter, EvidenceCopyLabel);
    painter.drawText(QRect(rightX, Margin, rightColumn, labelMetrics.height()), Qt::AlignCenter, EvidenceOriginalLabel);
    painter.setFont(captionFont);
    for (std::size_t k = 0; k < lines.size(); ++k)
        painter.drawText(QRect(Margin, captionTop + int(k) * captionMetrics.lineSpacing(), width - 2 * Margin,
                               captionMetrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
    painter.end();
    return canvas;
}

QByteArray EncodeEvidenceJpeg(const EvidenceContent& content, qint64 bytesLimit)
{
    // A fresh canvas: whatever text the source pictures carried stays out of the file.
    const QImage full = ComposeEvidencePicture(content);
    if (full.isNull())
        return {};
    for (const int quality : Qualities) {
        const QByteArray bytes = Encoded(full, quality);
        if (!bytes.isEmpty() && bytes.size() < bytesLimit)
            return bytes;
    }
    // Composed again at each size rather than scaled whole, so the text stays readable.
    for (double scale = ShrinkStep; scale >= SmallestScale; scale *= ShrinkStep) {
        const QByteArray bytes = Encoded(ComposeEvidencePicture(content, scale), LowestQuality);
        if (!bytes.isEmpty() && bytes.size() < bytesLimit)
            return bytes;
    }
    return {};
}
