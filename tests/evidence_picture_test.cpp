// Evidence pictures: their limits (width, bytes, the original's path inside), the
// pictures shown at their own size when small, the path rule and the run's check.
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "images/EvidenceFile.h"
#include "images/EvidencePicture.h"
#include "support/TestSupport.h"

namespace {

QImage Noise(QSize size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return picture;
}

QImage Filled(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

bool IsOutline(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 120;
}

// Where a colour stands in the picture: the bounding box of its exact pixels.
QRect Area(const QImage& picture, QColor colour)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour.rgb())
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage Decoded(const QByteArray& jpeg, QString* original = nullptr)
{
    QByteArray bytes = jpeg;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (original)
        *original = reader.text(QString::fromLatin1(EvidenceOriginalKey));
    return reader.read();
}

const QString OriginalPath = QStringLiteral("/home/卖家/原图 一.jpg");

TEST(EvidencePicture, ALargeNoisyPairIsBroughtUnderTheLimitsAndKeepsTheOriginalsPath)
{
    const QImage copy = Noise(QSize(4000, 3000), 1);
    const QImage original = Noise(QSize(3000, 4000), 2);
    const QPolygonF region(QRectF(400, 300, 2400, 1800));
    const QImage picture =
        ComposeEvidencePicture(copy, region, original, QPolygonF(QRectF(300, 400, 1800, 2400)),
                               QStringLiteral("https://item.taobao.com/item.htm?id=123456    2026-12-17 14:03:07    相似度 87"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), EvidenceWidthLimit);

    const QByteArray jpeg = EncodeEvidenceJpeg(picture, OriginalPath);
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_LT(jpeg.size(), EvidenceBytesLimit);
    QString path;
    const QImage back = Decoded(jpeg, &path);
    EXPECT_LE(back.width(), EvidenceWidthLimit);
    EXPECT_GT(back.width(), EvidenceWidthLimit / 2); // reduced to fit, not to a stamp
    EXPECT_EQ(path, OriginalPath);
    EXPECT_EQ(CheckEvidenceBytes(jpeg).state, EvidenceCheck::State::Usable);

    // Reduced, the photos' noise evens out; noise at full size takes a lower quality and
    // a smaller picture to fit.
    const QByteArray coarse = EncodeEvidenceJpeg(Noise(QSize(2400, 1800), 3), OriginalPath);
    ASSERT_FALSE(coarse.isEmpty());
    EXPECT_LT(coarse.size(), EvidenceBytesLimit);
    const QImage small = Decoded(coarse, &path);
    EXPECT_LE(small.width(), EvidenceWidthLimit);
    EXPECT_EQ(path, OriginalPath);
}

TEST(EvidencePicture, ASmallPairStaysAtItsOwnSizeWithBothRegionsOutlined)
{
    const QImage copy = Filled(QSize(200, 150), Qt::blue);
    const QImage original = Filled(QSize(300, 300), Qt::green);
    const QImage picture = ComposeEvidencePicture(copy, QPolygonF(QRectF(20, 20, 100, 80)), original,
                                                  QPolygonF(QRectF(50, 50, 200, 200)), QStringLiteral("相似度 40"));
    const QRect left = Area(picture, Qt::blue);
    const QRect right = Area(picture, Qt::green);
    EXPECT_EQ(left.size(), copy.size());
    EXPECT_EQ(right.size(), original.size());
    EXPECT_LT(left.right(), right.left()); // side by side, the copy first
    // Each region's left edge, half-way down it, in the outline's colour; the middle not.
    EXPECT_TRUE(IsOutline(picture.pixel(left.topLeft() + QPoint(20, 60))));
    EXPECT_TRUE(IsOutline(picture.pixel(right.topLeft() + QPoint(50, 150))));
    EXPECT_FALSE(IsOutline(picture.pixel(left.topLeft() + QPoint(70, 60))));
    // Small enough as it is: the file keeps every pixel.
    EXPECT_EQ(Decoded(EncodeEvidenceJpeg(picture, OriginalPath)).size(), picture.size());
    // Nothing to show without both pictures.
    EXPECT_TRUE(ComposeEvidencePicture(QImage(), {}, original, {}, QString()).isNull());
}

TEST(EvidenceFile, OnlyDigitItemNumbersNameAFileInTheEvidenceFolder)
{
    EXPECT_EQ(EvidencePath(QStringLiteral("/data"), "123456"), QStringLiteral("/data/evidence/123456.jpg"));
    for (const char* refused : {"", "../123", "123/456", "/etc/passwd", "12.jpg", "123 ", "-1", "１２３", "12\n3",
                                "123456789012345678901234567890123"})
        EXPECT_TRUE(EvidencePath(QStringLiteral("/data"), refused).isEmpty()) << refused;
    EXPECT_TRUE(EvidencePath(QString(), "123456").isEmpty());
}

TEST(EvidenceFile, TheRunsCheckTakesOnlyASmallRegularPictureFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray jpeg = EncodeEvidenceJpeg(Filled(QSize(120, 90), Qt::red), OriginalPath);
    const QString saved = EvidencePath(dir.path(), "42");
    // Written into a folder it makes, with no temporary file left beside it.
    ASSERT_EQ(WriteEvidenceFile(saved, jpeg), QString());
    EXPECT_EQ(ReadFileBytes(saved), jpeg);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("evidence"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("42.jpg")});

    QByteArray atLimit = jpeg;
    atLimit.resize(EvidenceBytesLimit, '\0');
    const struct {
        const char* name;
        QByteArray bytes; // empty: the case makes its own path
        EvidenceCheck::State state;
        const char* reason; // a part of it
    } cases[] = {
        {"good.jpg", jpeg, EvidenceCheck::State::Usable, ""},
        {"text.jpg", "这不是图片", EvidenceCheck::State::Unusable, "不是图片"},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), EvidenceCheck::State::Unusable, "不完整"},
        {"big.jpg", atLimit, EvidenceCheck::State::Unusable, "过大"},
        {"empty.jpg", QByteArray(), EvidenceCheck::State::Unusable, "空"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        WriteFileBytes(path, c.bytes);
        const EvidenceCheck check = CheckEvidenceFile(path);
        EXPECT_EQ(check.state, c.state) << c.name;
        EXPECT_TRUE(check.reason.contains(QString::fromUtf8(c.reason))) << c.name << " " << check.reason.toStdString();
    }
    EXPECT_EQ(CheckEvidenceFile(dir.filePath(QStringLiteral("none.jpg"))).state, EvidenceCheck::State::Missing);
    // A folder where the file should be is never used, nor replaced by a write.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("evidence/7.jpg")));
    EXPECT_EQ(CheckEvidenceFile(EvidencePath(dir.path(), "7")).state, EvidenceCheck::State::Unusable);
    EXPECT_FALSE(WriteEvidenceFile(EvidencePath(dir.path(), "7"), jpeg).isEmpty());
    EXPECT_TRUE(QFileInfo(EvidencePath(dir.path(), "7")).isDir());
}

} // namespace
