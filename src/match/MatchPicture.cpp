/*
 * Turns a file or its bytes into a grey picture ready for matching, or into the reason it cannot
 * be one. ReadPictureBytes checks the path and the size limit. DecodeMatchPicture then finds the
 * format from the content and reads the header size. It refuses a picture whose decode would pass
 * the budget or whose file was cut short, then decodes at the fitted size, lays transparency on
 * white and converts to 8-bit grey. The scale it records ties working pixels to the picture's own
 * pixels, and EnlargeSmall keeps that true after enlarging.
 */
#include "match/MatchPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "base/RegularFile.h"
#include "images/DecodeBudget.h"
#include "images/Thumbnail.h"
#include "match/MatchSettings.h"

namespace {

// Every failure returns an empty grey, the default size and scale, and only the problem set, so
// Readable() is false.
MatchPicture Unreadable(const QString& why)
{
    MatchPicture picture;
    picture.problem = why;
    return picture;
}

// A JPEG or PNG cut short still decodes, the missing part filled in grey; such a file
// is a broken download, not a picture to judge.
bool CutShort(const QByteArray& bytes, const QByteArray& format, int trailing)
{
    // With 10000 bytes and trailing 4096, a last marker at 9998 passes and one at 5000 (below
    // 5904) is cut short. For a file shorter than trailing, the limit is negative, so only a
    // missing marker counts.
    if (format == "jpeg") {
        // The end-of-image marker, allowing for a little trailing padding.
        return bytes.lastIndexOf("\xFF\xD9") < bytes.size() - trailing || !bytes.contains("\xFF\xD9");
    }
    if (format == "png")
        return !bytes.contains("IEND");
    return false;
}

QSize Fitted(QSize own, int side)
{
    const int longer = std::max(own.width(), own.height());
    // A picture within side keeps its own size and is never enlarged here. Otherwise 4000×3000 at
    // 800 scales by 0.2 to 800×600, and a side that would round to 0 is kept at 1.
    if (longer <= side)
        return own;
    const double f = static_cast<double>(side) / longer;
    return QSize(std::max(1, static_cast<int>(std::lround(own.width() * f))),
                 std::max(1, static_cast<int>(std::lround(own.height() * f))));
}

cv::Mat GreyOf(const QImage& decoded)
{
    QImage picture = decoded;
    // Transparent areas become white before the grey conversion rather than taking their colour
    // channels' values.
    if (picture.hasAlphaChannel()) {
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
        painter.end();
        picture = flat;
    }
    picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const cv::Mat view(picture.height(), picture.width(), CV_8UC1, const_cast<uchar*>(picture.constBits()),
                       static_cast<size_t>(picture.bytesPerLine()));
    // The view points into picture's pixels, which go when the function returns; clone gives the
    // result its own.
    return view.clone();
}

} // namespace

MatchPicture DecodeMatchPicture(const QByteArray& bytes, int side, const MatchSettings& settings)
{
    if (bytes.isEmpty())
        return Unreadable(QStringLiteral("文件是空的"));
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return Unreadable(QStringLiteral("不是可识别的图片格式"));
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty())
        return Unreadable(QStringLiteral("图片头已损坏"));
    const QSize target = Fitted(own, side);
    // Rewinds the buffer the first reader read the header from, so the budget reader starts at the
    // beginning.
    buffer.seek(0);
    QImageReader budget(&buffer, format);
    // An empty size asks for a decode at the picture's own size, the same request
    // LoadPictureHandle gets below.
    const std::optional<qint64> peak = DecodePeakBytes(budget, target == own ? QSize() : target);
    if (!peak)
        return Unreadable(QStringLiteral("图片头已损坏"));
    if (*peak > DecodeBudgetBytes) {
        return Unreadable(QStringLiteral("图片过大（%1 × %2 像素，解码所需内存超出限额）")
                              .arg(own.width())
                              .arg(own.height()));
    }
    if (CutShort(bytes, format, settings.jpegTrailingBytes))
        return Unreadable(QStringLiteral("文件不完整（图片数据被截断）"));
    const QImage decoded = LoadPictureHandle(bytes, target == own ? QSize() : target);
    if (decoded.isNull())
        return Unreadable(QStringLiteral("图片数据已损坏，无法解码"));

    MatchPicture picture;
    // A header may tell one size and the data another (a GIF's screen and its frame):
    // the decoded pixels are what counts.
    picture.size = decoded.size() == target ? own : decoded.size();
    cv::Mat grey = GreyOf(decoded);
    const int longer = std::max(grey.cols, grey.rows);
    // With the default largestEnlargement of 1, a picture under side is not enlarged here. A fit
    // within 1% of 1 skips the resize. Shrinking averages areas; enlarging interpolates linearly.
    const double fit = std::min(settings.largestEnlargement, static_cast<double>(side) / longer);
    if (fit < 0.99 || fit > 1.01) {
        const cv::Size size(std::max(1, static_cast<int>(std::lround(grey.cols * fit))),
                            std::max(1, static_cast<int>(std::lround(grey.rows * fit))));
        cv::resize(grey, grey, size, 0, 0, fit < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    }
    picture.grey = grey;
    // For 800 working columns of a 4000-pixel-wide picture, the scale is 0.2.
    picture.scale = static_cast<double>(grey.cols) / picture.size.width();
    return picture;
}

QByteArray ReadPictureBytes(const QString& path, const MatchSettings& settings, QString* problem)
{
    const std::string name = path.toStdString();
    switch (KindOfPath(name)) {
    case PathKind::Missing:
        *problem = QStringLiteral("文件不存在");
        return {};
    case PathKind::NotRegular:
        *problem = QString::fromStdString(NotRegularFileReason(name));
        return {};
    case PathKind::RegularFile:
        break;
    }
    QFile file;
    if (!OpenRegularFile(name, file)) {
        *problem = QStringLiteral("文件无法打开");
        return {};
    }
    if (file.size() > settings.largestFileBytes) {
        *problem = QStringLiteral("文件过大（超过 %1 MB）").arg(settings.largestFileBytes / (1024 * 1024));
        return {};
    }
    // Asking for one byte past the limit means a read shorter than the reported size, or a file
    // that has grown since it was measured, fails the comparison below.
    QByteArray bytes = file.read(settings.largestFileBytes + 1);
    if (bytes.size() != file.size()) {
        *problem = QStringLiteral("文件读取失败");
        return {};
    }
    // An empty file returns empty bytes with a problem, which ReadMatchPicture turns into an
    // unreadable result.
    if (bytes.isEmpty())
        *problem = QStringLiteral("文件是空的");
    return bytes;
}

MatchPicture ReadMatchPicture(const QString& path, int side, const MatchSettings& settings)
{
    QString problem;
    const QByteArray bytes = ReadPictureBytes(path, settings, &problem);
    if (!problem.isEmpty())
        return Unreadable(problem);
    return DecodeMatchPicture(bytes, side, settings);
}

void EnlargeSmall(MatchPicture& picture, int side)
{
    const int longer = std::max(picture.grey.cols, picture.grey.rows);
    // A 300×200 grey at side 400 becomes 400×267 by cubic interpolation, and its scale becomes
    // 400/300 ≈ 1.33.
    if (!picture.Readable() || longer <= 0 || longer >= side)
        return;
    const double f = static_cast<double>(side) / longer;
    cv::resize(picture.grey, picture.grey,
               cv::Size(std::max(1, static_cast<int>(std::lround(picture.grey.cols * f))),
                        std::max(1, static_cast<int>(std::lround(picture.grey.rows * f)))),
               0, 0, cv::INTER_CUBIC);
    picture.scale = static_cast<double>(picture.grey.cols) / picture.size.width();
}
