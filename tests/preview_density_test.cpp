// Previews on a high-density screen: ctest runs this program with QT_SCALE_FACTOR=2,
// two device pixels to each of the widgets' pixels.
#include <QGuiApplication>
#include <QPixmap>
#include <gtest/gtest.h>

#include "base/PercentCodec.h"
#include "images/Thumbnail.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "support/FileDialogUser.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

using namespace fixtures;

namespace {

// Columns of one pixel, black and white by turns: any scaling on the way blurs them grey.
QImage Stripes(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Every column of the picture part (above the status strip) still stands out from its neighbour.
bool StripesKept(const QImage& shown)
{
    const QImage image = shown.convertToFormat(QImage::Format_RGB32);
    for (int x = 0; x + 1 < 90; ++x)
        if (std::abs(qGray(image.pixel(x, 20)) - qGray(image.pixel(x + 1, 20))) < 200)
            return false;
    return true;
}

struct Density : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0) << "run with QT_SCALE_FACTOR=2, as ctest does";
    }
    PreviewWindow w;
};

TEST_F(Density, ChosenAndRestoredPreviewsHaveTheScreensDevicePixels)
{
    const std::string path = WriteImage(w.Path(QStringLiteral("stripes.png")), Stripes(90), "PNG");
    {
        FileDialogUser user(w.dir.path(), {QStringLiteral("stripes.png")});
        ChooseComplaintImage();
    }
    const QImage buffer = G().ComplaintThumb.BackBuffer();
    EXPECT_EQ(buffer.size(), QSize(90, 90));
    EXPECT_EQ(buffer.devicePixelRatio(), 2.0);
    EXPECT_TRUE(StripesKept(buffer));
    const QPixmap shown = G().ComplaintThumb.GetHandle()->grab();
    EXPECT_EQ(shown.size(), QSize(90, 90));
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_TRUE(StripesKept(shown.toImage()));

    // The start-up restore, whose decodes run on a worker, draws them the same way.
    w.Setting("tt", EncodeSettingValue(path + "\r\n\r\n\r\n\r\n\r\n"));
    StartRestoreProofImages();
    ASSERT_TRUE(WaitUntil(RestoreFinished));
    EXPECT_EQ(G().SetThumbs[0].BackBuffer().size(), QSize(90, 90));
    EXPECT_TRUE(StripesKept(G().SetThumbs[0].BackBuffer()));
}

TEST(PreviewDecode, DecodesAtFortyFiveTimesTheRatioAndCarriesIt)
{
    QTemporaryDir dir;
    const std::string path = WriteImage(dir.filePath(QStringLiteral("big.jpg")), Solid({400, 300}, Qt::red));
    const struct {
        qreal ratio;
        int side;
    } cases[] = {{1.0, 45}, {2.0, 90}, {3.0, 135}};
    for (const auto& c : cases) {
        const ThumbnailData data = PrepareThumbnail(path, DecodeMode::PreviewSize, c.ratio);
        EXPECT_EQ(data.picture.size(), QSize(c.side, c.side)) << c.ratio;
        EXPECT_EQ(data.picture.devicePixelRatio(), c.ratio);
    }
}

} // namespace
