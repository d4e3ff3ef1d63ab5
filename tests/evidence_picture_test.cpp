// Evidence pictures: their limits (width, bytes), text that stays readable in the file
// written, labels and caption, nothing of the seller's machine inside, the original kept
// beside the picture, the pictures shown at their own size when small, the path rule and
// the run's check.
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "find/ItemEvidence.h"
#include "images/EvidenceFile.h"
#include "images/EvidencePicture.h"
#include "support/TestSupport.h"

namespace {

// Green noise: it compresses badly, and no pixel of it is dark or grey like text.
QImage GreenNoise(QSize size, quint32 seed)
{
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(random.bounded(60), 150 + random.bounded(106), random.bounded(60));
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

bool IsInk(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 110;
}

bool IsGreen(QRgb pixel)
{
    return qGreen(pixel) - std::max(qRed(pixel), qBlue(pixel)) > 50;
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

// The rows [top, bottom) that hold ink within columns [left, right), grouped into runs
// of consecutive rows: each run one line of text, its inked height the run's length.
std::vector<int> InkedLineHeights(const QImage& picture, int top, int bottom, int left = 0, int right = -1)
{
    if (right < 0)
        right = picture.width();
    std::vector<int> heights;
    int run = 0;
    for (int y = top; y <= bottom; ++y) {
        bool inked = false;
        for (int x = left; y < bottom && x < right && !inked; ++x)
            inked = IsInk(picture.pixel(x, y));
        if (inked) {
            ++run;
        } else if (run > 0) {
            heights.push_back(run);
            run = 0;
        }
    }
    return heights;
}

QImage Decoded(const QByteArray& jpeg)
{
    QImage picture;
    picture.loadFromData(jpeg, "JPEG");
    return picture.convertToFormat(QImage::Format_RGB32);
}

QByteArray Jpeg(const QImage& picture, const QMap<QString, QString>& texts = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    for (auto it = texts.begin(); it != texts.end(); ++it)
        writer.setText(it.key(), it.value());
    EXPECT_TRUE(writer.write(picture));
    return bytes;
}

// The JPEG's application and comment segments (marker and content) before its image data.
std::vector<QByteArray> TextSegments(const QByteArray& jpeg)
{
    std::vector<QByteArray> segments;
    for (qsizetype at = 2; at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF;) {
        const uchar marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (marker == 0xDA) // start of scan: the image data follows
            break;
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)
            segments.push_back(jpeg.mid(at + 1, length + 1));
        at += 2 + length;
    }
    return segments;
}

// What a written evidence picture shows, told apart by colour: rows that are mostly the
// green pictures, and the inked heights of the lines of text above and below them.
struct WrittenLayout {
    int picturesTop = -1, picturesBottom = -1;
    std::vector<int> labels, caption;
};

WrittenLayout LayoutOf(const QImage& written)
{
    WrittenLayout layout;
    for (int y = 0; y < written.height(); ++y) {
        int green = 0;
        for (int x = 0; x < written.width(); ++x)
            green += IsGreen(written.pixel(x, y));
        if (green > written.width() / 5) {
            layout.picturesTop = layout.picturesTop < 0 ? y : layout.picturesTop;
            layout.picturesBottom = y + 1;
        }
    }
    if (layout.picturesTop > 0) {
        layout.labels = InkedLineHeights(written, 0, layout.picturesTop);
        layout.caption = InkedLineHeights(written, layout.picturesBottom, written.height());
    }
    return layout;
}

TEST(EvidencePicture, ALargeNoisyPairFitsTheLimitsWithItsTextAsLargeAsEver)
{
    // Each fills its half at full size.
    const EvidenceContent content{
        GreenNoise(QSize(1200, 1200), 1), QPolygonF(QRectF(100, 100, 800, 800)), GreenNoise(QSize(900, 900), 2),
        QPolygonF(QRectF(60, 60, 600, 600)),
        {QStringLiteral("被投诉链接：https://item.taobao.com/item.htm?id=123456789012"),
         QStringLiteral("我的链接：https://item.taobao.com/item.htm?id=987654321098"), QStringLiteral("2026-12-17 14:03:07"),
         QStringLiteral("相似度 87")}};
    const int fullHeight = ComposeEvidencePicture(content).height();
    // Under the real limit at the widest; under a tight one only with smaller pictures,
    // which must not make the text any smaller.
    for (const qint64 limit : {EvidenceBytesLimit, qint64(60000)}) {
        const QByteArray jpeg = EncodeEvidenceJpeg(content, limit);
        ASSERT_FALSE(jpeg.isEmpty()) << limit;
        EXPECT_LT(jpeg.size(), limit);
        EXPECT_EQ(CheckEvidenceBytes(jpeg).state, EvidenceCheck::State::Usable);
        const QImage written = Decoded(jpeg);
        ASSERT_FALSE(written.isNull());
        const WrittenLayout layout = LayoutOf(written);
        ASSERT_GT(layout.picturesTop, 0) << limit;
        const int picturesHeight = layout.picturesBottom - layout.picturesTop;
        if (limit == EvidenceBytesLimit) {
            EXPECT_EQ(written.width(), EvidenceWidthLimit);
            EXPECT_EQ(written.height(), fullHeight);
        } else {
            EXPECT_LT(written.height(), fullHeight - 100) << "the pictures were not made smaller";
            EXPECT_GT(picturesHeight, 200) << "made smaller to fit, not to a stamp";
        }
        // A label line over the pictures, a line or two of caption under them, every line
        // inked at least 14 pixels high in the file as written.
        ASSERT_EQ(layout.labels.size(), 1u) << limit;
        EXPECT_GE(layout.labels[0], 14) << limit;
        ASSERT_FALSE(layout.caption.empty()) << limit;
        for (int height : layout.caption)
            EXPECT_GE(height, 14) << limit;
    }
}

TEST(EvidencePicture, ASmallPairStaysAtItsOwnSizeLabelledWithBothRegionsOutlined)
{
    const QImage copy = Filled(QSize(200, 150), Qt::blue);
    const QImage original = Filled(QSize(300, 300), Qt::green);
    const EvidenceContent content{copy, QPolygonF(QRectF(20, 20, 100, 80)), original,
                                  QPolygonF(QRectF(50, 50, 200, 200)), {QStringLiteral("相似度 40")}};
    const QImage picture = ComposeEvidencePicture(content);
    const QRect left = Area(picture, Qt::blue);
    const QRect right = Area(picture, Qt::green);
    EXPECT_EQ(left.size(), copy.size());
    EXPECT_EQ(right.size(), original.size());
    EXPECT_LT(left.right(), right.left()); // side by side, the copy first
    // Each region's left edge, half-way down it, in the outline's colour; the middle not.
    EXPECT_TRUE(IsOutline(picture.pixel(left.topLeft() + QPoint(20, 60))));
    EXPECT_TRUE(IsOutline(picture.pixel(right.topLeft() + QPoint(50, 150))));
    EXPECT_FALSE(IsOutline(picture.pixel(left.topLeft() + QPoint(70, 60))));
    // A label over each picture, within its width; the caption under them.
    const int top = std::min(left.top(), right.top());
    EXPECT_EQ(InkedLineHeights(picture, 0, top, left.left(), left.right() + 1).size(), 1u);
    EXPECT_EQ(InkedLineHeights(picture, 0, top, right.left(), right.right() + 1).size(), 1u);
    EXPECT_EQ(InkedLineHeights(picture, std::max(left.bottom(), right.bottom()) + 1, picture.height()).size(), 1u);
    // Small enough as it is: the file keeps every pixel.
    EXPECT_EQ(Decoded(EncodeEvidenceJpeg(content)).size(), picture.size());
    // Nothing to show without both pictures.
    EXPECT_TRUE(ComposeEvidencePicture({QImage(), {}, original, {}, {}}).isNull());
    EXPECT_TRUE(EncodeEvidenceJpeg({copy, {}, QImage(), {}, {}}).isEmpty());
}

// The picture is uploaded to the marketplace: no path, folder or user name of the
// seller's, nor anything the source pictures carried, goes into its bytes. The way back
// to the original stays in the data folder.
TEST(EvidencePicture, NothingOfTheSellersMachineIsInTheFileAndTheOriginalIsKeptBesideIt)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString data = base.filePath(QStringLiteral("home-lindqvist-Qx7Rk/数据目录 Morvane-Zt93Vv/MorvanePictrel"));
    const QString original =
        base.filePath(QStringLiteral("卖家王小明-Hk27Mw/原图文件夹 Pq58Lz/新款连衣裙 主图-Wn41Jd.jpg"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(original).path()));
    WriteFileBytes(original, Jpeg(Filled(QSize(640, 640), Qt::darkYellow),
                                  {{QStringLiteral("Description"), QStringLiteral("相机型号-Rt62Ks")}}));
    FoundItem item;
    item.itemNumber = "9400001";
    item.link = "https://item.example.com/item.htm?id=9400001";
    item.pictureBytes = Jpeg(Filled(QSize(480, 480), Qt::darkCyan), {{QStringLiteral("Comment"), QStringLiteral("店铺备注-Yx84Bg")}});
    item.foundAt = QDateTime(QDate(2026, 12, 17), QTime(14, 3, 7));
    item.match.originalName = original;
    item.match.similarity = 88;
    item.match.candidateRegion = QPolygonF(QRectF(40, 40, 300, 300));
    item.match.originalRegion = QPolygonF(QRectF(60, 60, 400, 400));
    const std::string myLink = "https://item.example.com/item.htm?id=77";

    QString problem;
    const QString saved = SaveItemEvidence(item, data, myLink, &problem);
    ASSERT_EQ(saved, EvidencePath(data, item.itemNumber)) << problem.toStdString();
    const QByteArray bytes = ReadFileBytes(saved);
    QStringList secrets = data.split(QLatin1Char('/')) + original.split(QLatin1Char('/'));
    secrets << data << original << QStringLiteral("相机型号-Rt62Ks") << QStringLiteral("店铺备注-Yx84Bg");
    // Short parts ("tmp") may turn up in any compressed data by chance; the marks in the
    // names are long enough not to, in whatever encoding a writer might use.
    for (const char* mark : {"lindqvist", "Qx7Rk", "Zt93Vv", "Hk27Mw", "Pq58Lz", "Wn41Jd", "Rt62Ks", "Yx84Bg"})
        secrets << QString::fromLatin1(mark);
    for (const QString& secret : secrets) {
        if (secret.toUtf8().size() >= 5) {
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
            EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)))
                << secret.toStdString();
        }
    }
    // No text of its own: the same segments as Qt's encoder writes for any picture.
    const QImage picture = Decoded(bytes);
    EXPECT_EQ(TextSegments(bytes), TextSegments(Jpeg(Filled(picture.size(), Qt::white))));
    EXPECT_TRUE(QImageReader(saved).textKeys().isEmpty());

    // The way back to the original, beside the picture and nowhere else.
    EXPECT_EQ(EvidenceOriginal(data, item.itemNumber), original);
    EXPECT_EQ(QDir(data + QStringLiteral("/evidence")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("9400001.jpg"), QStringLiteral("9400001.original")}));

    // The caption names the seller's own link beside the copy's: without it, less is written.
    const auto ink = [](const QImage& shown) {
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                count += IsInk(shown.pixel(x, y));
        return count;
    };
    const QImage withLink = MakeItemEvidence(item, myLink, &problem);
    ASSERT_FALSE(withLink.isNull());
    EXPECT_GT(ink(withLink), ink(MakeItemEvidence(item, "", &problem)) + 500);
    EXPECT_TRUE(EvidenceCaption(item, myLink).contains(QStringLiteral("我的链接：") + QString::fromStdString(myLink)));
}

TEST(EvidenceFile, TheOriginalReadsBackOnlyAsOnePathBesideAPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString original = QStringLiteral("/home/卖家/原图 一.jpg");
    const QString picture = EvidencePath(dir.path(), "42");
    const QString note = dir.filePath(QStringLiteral("evidence/42.original"));
    // Without its picture, nothing is kept for an item.
    ASSERT_EQ(WriteEvidenceOriginal(dir.path(), "42", original), QString());
    EXPECT_EQ(EvidenceOriginal(dir.path(), "42"), QString());
    WriteFileBytes(picture, Jpeg(Filled(QSize(40, 30), Qt::red)));
    EXPECT_EQ(EvidenceOriginal(dir.path(), "42"), original);
    EXPECT_EQ(ReadFileBytes(note), original.toUtf8());
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("evidence"))).entryList(QDir::Files | QDir::Hidden).size(), 2);

    const struct {
        const char* what;
        QByteArray bytes;
    } unusable[] = {
        {"empty", ""},
        {"not UTF-8", "/home/\xFF\xFE.jpg"},
        {"two lines", "/home/a.jpg\n/home/b.jpg"},
        {"a zero byte", QByteArray("/home/a.jpg\0x", 13)},
        {"too long for a path", QByteArray(70000, 'a')},
    };
    for (const auto& c : unusable) {
        WriteFileBytes(note, c.bytes);
        EXPECT_EQ(EvidenceOriginal(dir.path(), "42"), QString()) << c.what;
    }
    QFile::remove(note);
    ASSERT_TRUE(QDir().mkpath(note)); // a folder is never read
    EXPECT_EQ(EvidenceOriginal(dir.path(), "42"), QString());
    EXPECT_FALSE(WriteEvidenceOriginal(dir.path(), "../42", original).isEmpty());
    EXPECT_EQ(EvidenceOriginal(QString(), "42"), QString());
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
    const QByteArray jpeg = EncodeEvidenceJpeg({Filled(QSize(120, 90), Qt::red), {}, Filled(QSize(90, 90), Qt::blue), {}, {}});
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
