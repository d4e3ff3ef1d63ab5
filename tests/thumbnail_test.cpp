#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "base/PercentCodec.h"
#include "images/ProofImages.h"
#include "shell/MainWindow.h"
#include "images/Thumbnail.h"
#include "shell/Globals.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"
#include "toolkit/PictureBox.h"

using namespace fixtures;

namespace {

const QColor Blue(Qt::blue);
// Memory bounds, in the KB the process reports its peak in.
constexpr long SingleImageBoundKb = 256'000'000 / 1024;
constexpr long WholeRestoreBoundKb = 1'000'000'000 / 1024;

struct Previews : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PictureBox box;

    void SetUp() override
    {
        ASSERT_TRUE(box.Create(window.get(), 0, 0, 45, 45));
        box.AutoRedraw(true);
        window->show();
    }
    void TearDown() override
    {
        box.Destroy();
        window.reset();
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(Previews, StripTurnsRedAtFiveMillionBytes)
{
    struct Case {
        qint64 size;
        QColor strip;
    } cases[] = {{4999999, YellowGreen}, {5000000, Red}};
    for (const Case& c : cases) {
        const std::string path = JpegOfSize(Path("padded.jpg"), c.size);
        ASSERT_EQ(QFile(Path("padded.jpg")).size(), c.size);
        box.Clear();
        ShowThumbnail(box, path);
        const QImage shown = Shown(box);
        EXPECT_TRUE(Near(shown.pixelColor(22, 10), Blue)) << c.size;
        EXPECT_TRUE(StripIs(shown, c.strip)) << c.size;
        EXPECT_TRUE(StripHasText(shown)) << c.size;
        const SizeStatus status = FileSizeStatus(path);
        EXPECT_EQ(status.colour, c.strip);
        EXPECT_NE(status.text.find("MB"), std::string::npos) << status.text;
    }
}

// Every file that is there but shows no picture: the strip still tells its size.
TEST_F(Previews, UndecodableFilesShowStripAndSizeWithoutPicture)
{
    QByteArray damaged = Encode(Solid({64, 64}, Qt::blue), "JPEG", 90);
    for (qsizetype i = 20; i < damaged.size() - 2; ++i)
        damaged[i] = static_cast<char>(0xFF - (i & 0x3F)); // markers and tables ruined
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"damaged.jpg", damaged},
        {"notes.jpg", "This is not a picture at all.\r\n"},
        {"empty.jpg", {}},
        {"huge-header.jpg", HugeHeaderJpeg()},
        {"huge-header.png", HugeHeaderPng()},
        // Decodes that would keep 1.5 GB or 300 MB of coefficients for a 45 x 45 preview.
        {"huge-progressive.jpg", HugeHeaderMultiScanJpeg(23000, WholePictureScans::Progressive)},
        {"huge-first-scan-one-component.jpg", HugeHeaderMultiScanJpeg(23000, WholePictureScans::FirstScanOneComponent)},
        {"big-progressive.jpg", HugeHeaderMultiScanJpeg(10000, WholePictureScans::Progressive)},
        {"big-first-scan-one-component.jpg", HugeHeaderMultiScanJpeg(10000, WholePictureScans::FirstScanOneComponent)},
    };
    for (const Case& c : cases) {
        WriteFileBytes(Path(c.name), c.bytes);
        box.Clear();
        ResetPeak();
        const long before = PeakKb();
        ShowThumbnail(box, FromQt(Path(c.name)));
        EXPECT_LT(PeakKb() - before, 64 * 1024) << c.name << ": memory peak in KB";
        const QImage shown = Shown(box);
        EXPECT_EQ(shown.pixelColor(22, 10), box.FillColour()) << c.name;
        EXPECT_TRUE(StripIs(shown, YellowGreen)) << c.name;
        EXPECT_TRUE(StripHasText(shown)) << c.name;
        EXPECT_FALSE(FileSizeStatus(FromQt(Path(c.name))).text.empty()) << c.name;
    }
}

// Paths with no file to show: the old picture stays, under a black strip without a size.
TEST_F(Previews, PathsWithoutAFileShowBlackStripWithoutSize)
{
    const QString pipe = Path("pipe.jpg");
    MakePipe(pipe);
    QDir().mkpath(Path("folder.jpg"));
    QFile::link(pipe, Path("link to pipe.jpg"));
    for (const char* name : {"gone.jpg", "pipe.jpg", "folder.jpg", "link to pipe.jpg"}) {
        const std::string path = FromQt(Path(name));
        PipeRescue rescue(pipe); // an open of the pipe would wait for a writer for ever
        const ThumbnailData data = PrepareThumbnail(path);
        ASSERT_TRUE(rescue.End()) << name;
        EXPECT_TRUE(data.picture.isNull()) << name;
        EXPECT_EQ(data.status.text, "") << name;
        EXPECT_EQ(data.status.colour, Black) << name;

        box.DrawPicture(Solid({4, 4}, Qt::green), 0, 0, 45, 45); // no Clear before: the old picture stays
        ShowThumbnail(box, path);
        const QImage shown = Shown(box);
        EXPECT_EQ(shown.pixelColor(22, 10), QColor(Qt::green)) << name;
        EXPECT_TRUE(StripIs(shown, Black)) << name;
    }
    EXPECT_EQ(FileSizeStatus("").colour, Black);
}

TEST_F(Previews, AnyFormatShowsWhateverTheName)
{
    struct Case {
        const char* name;
        const char* format;
    } cases[] = {{"bitmap.jpg", "BMP"}, {"portable.jpeg", "PNG"}, {"中文 名.jpg", "JPEG"}};
    for (const Case& c : cases) {
        const std::string path = WriteImage(Path(c.name), Halves({300, 40}, Qt::red, Qt::blue), c.format);
        box.Clear();
        ShowThumbnail(box, path);
        const QImage shown = Shown(box);
        // Stretched over the whole box, distorted rather than letter-boxed.
        for (int y : {1, 20})
            EXPECT_TRUE(Near(shown.pixelColor(4, y), Qt::red) && Near(shown.pixelColor(40, y), Blue)) << c.name << " " << y;
        EXPECT_TRUE(StripIs(shown, YellowGreen)) << c.name;
    }
}

TEST(PictureLoading, DecodesStraightToThePreviewSize)
{
    // A 4000 x 3000 photo would take 48 MB at full size; the preview decode never holds it.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray bytes = Encode(photo, "JPEG", 90);
    photo = QImage();
    ResetPeak();
    const long before = PeakKb();
    int width = 0, height = 0;
    const QImage preview = LoadPictureHandle(bytes, QSize(45, 45), &width, &height);
    EXPECT_LT(PeakKb() - before, 16 * 1024);
    EXPECT_EQ(preview.size(), QSize(45, 45));
    EXPECT_EQ(QSize(width, height), QSize(4000, 3000));
    EXPECT_TRUE(Near(preview.pixelColor(22, 22), Qt::darkCyan));

    const QImage full = LoadPictureHandle(bytes);
    EXPECT_EQ(full.size(), QSize(4000, 3000));
    EXPECT_TRUE(LoadPictureHandle(QByteArray()).isNull());
}

// Headers that claim pictures whose coefficients alone take 173 MB and 271 MB:
// whether decoded or refused, no single preview costs more than 256 MB.
TEST_F(Previews, NoSingleDecodeTakesMoreThan256Mb)
{
    for (const int side : {7600, 9500})
        for (const WholePictureScans scans : {WholePictureScans::Progressive, WholePictureScans::FirstScanOneComponent}) {
            WriteFileBytes(Path("claims.jpg"), HugeHeaderMultiScanJpeg(side, scans));
            box.Clear();
            ResetPeak();
            const long before = PeakKb();
            ShowThumbnail(box, FromQt(Path("claims.jpg")));
            EXPECT_LE(PeakKb() - before, SingleImageBoundKb) << side << " " << static_cast<int>(scans);
            EXPECT_TRUE(StripIs(Shown(box), YellowGreen)) << side;
        }
}

// Eleven such files restored at start, decoded side by side, stay within a gigabyte.
TEST(HostileRestore, ElevenFilesStayWithinAGigabyte)
{
    PreviewWindow w;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        WriteFileBytes(w.Path(QString::fromUtf8(name)), bytes);
        return FromQt(w.Path(QString::fromUtf8(name)));
    };
    using enum WholePictureScans;
    const std::string complaint = write("c.jpg", HugeHeaderMultiScanJpeg(23000, Progressive));
    // The previews decode in the order complaint, set 1, other 1, set 2, ...: the four
    // smallest claims come close together, so they may all be decoded at once.
    const std::string sets[5] = {
        write("s1.jpg", HugeHeaderMultiScanJpeg(23000, FirstScanOneComponent)),
        write("s2.jpg", HugeHeaderMultiScanJpeg(12000, Progressive)),
        write("s3.jpg", HugeHeaderMultiScanJpeg(7600, Progressive)),
        write("s4.jpg", HugeHeaderMultiScanJpeg(10000, FirstScanOneComponent)),
        write("s5.png", HugeHeaderPng()),
    };
    const std::string others[5] = {
        write("o1.jpg", HugeHeaderMultiScanJpeg(7600, Progressive)),
        write("o2.jpg", HugeHeaderMultiScanJpeg(7600, FirstScanOneComponent)),
        write("o3.jpg", HugeHeaderMultiScanJpeg(7600, Progressive)),
        write("o4.jpg", HugeHeaderMultiScanJpeg(10000, Progressive)),
        write("o5.jpg", HugeHeaderJpeg()),
    };
    std::string setList, otherList;
    for (int k = 0; k < 5; ++k) {
        setList += sets[k] + "\r\n";
        otherList += others[k] + "\r\n";
    }
    w.Setting("ts_img", complaint);
    w.Setting("tt", EncodeSettingValue(setList));
    w.Setting("other", EncodeSettingValue(otherList));

    ResetPeak();
    StartRestoreProofImages();
    ASSERT_TRUE(WaitUntil(RestoreFinished, 300000));
    EXPECT_LE(PeakKb(), WholeRestoreBoundKb) << "whole process, KB";
    Globals& g = G();
    EXPECT_TRUE(StripIs(Shown(g.ComplaintThumb), YellowGreen));
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(StripIs(Shown(g.SetThumbs[k]), YellowGreen)) << k;
        EXPECT_TRUE(StripIs(Shown(g.OtherThumbs[k]), YellowGreen)) << k;
    }
}

// A ~5 MB 4000 x 3000 photo, red left half, blue right half, with the grain of a real one.
QImage GrainyPhoto()
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator grain(7);
    const auto noisy = [&](int level) { return std::clamp(level + static_cast<int>(grain.bounded(49)) - 24, 0, 255); };
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = x < photo.width() / 2 ? qRgb(noisy(215), noisy(40), noisy(40)) : qRgb(noisy(40), noisy(40), noisy(215));
    }
    return photo;
}

TEST_F(Previews, OrdinaryPhotosStillShowBaselineAndProgressive)
{
    const QImage photo = GrainyPhoto();
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        QFile file(Path("photo.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(progressive);
        ASSERT_TRUE(writer.write(photo));
        file.close();
        EXPECT_GT(file.size(), 3'000'000);

        for (const DecodeMode mode : {DecodeMode::PreviewSize, DecodeMode::FullSize}) {
            ResetPeak();
            const long before = PeakKb();
            const ThumbnailData data = PrepareThumbnail(FromQt(Path("photo.jpg")), mode);
            EXPECT_LE(PeakKb() - before, SingleImageBoundKb);
            ASSERT_FALSE(data.picture.isNull()) << static_cast<int>(mode);
            box.Clear();
            DrawThumbnail(box, data);
            const QImage shown = Shown(box);
            EXPECT_TRUE(Near(shown.pixelColor(8, 10), QColor(215, 40, 40), 30)) << static_cast<int>(mode);
            EXPECT_TRUE(Near(shown.pixelColor(36, 10), QColor(40, 40, 215), 30)) << static_cast<int>(mode);
        }
    }
}

} // namespace
