#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "images/Thumbnail.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"
#include "toolkit/PictureBox.h"

using namespace fixtures;

namespace {

const QColor Blue(Qt::blue);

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
    } cases[] = {{4999999, SizeOkColour}, {5000000, SizeTooBigColour}};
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
        EXPECT_TRUE(StripIs(shown, SizeOkColour)) << c.name;
        EXPECT_TRUE(StripHasText(shown)) << c.name;
        EXPECT_FALSE(FileSizeStatus(FromQt(Path(c.name))).text.empty()) << c.name;
    }
}

TEST_F(Previews, MissingFileShowsBlackStripWithoutSize)
{
    box.DrawPicture(Solid({4, 4}, Qt::green), 0, 0, 45, 45); // no Clear before: the old picture stays
    ShowThumbnail(box, FromQt(Path("gone.jpg")));
    const QImage shown = Shown(box);
    EXPECT_EQ(shown.pixelColor(22, 10), QColor(Qt::green));
    EXPECT_TRUE(StripIs(shown, UnreadableColour));
    const SizeStatus status = FileSizeStatus(FromQt(Path("gone.jpg")));
    EXPECT_EQ(status.text, "");
    EXPECT_EQ(status.colour, UnreadableColour);
    EXPECT_EQ(FileSizeStatus("").colour, UnreadableColour);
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
        EXPECT_TRUE(StripIs(shown, SizeOkColour)) << c.name;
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

} // namespace
