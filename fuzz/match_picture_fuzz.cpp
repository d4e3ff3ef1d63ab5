// The matching engine's picture reading on any bytes, and what it hands on to the
// feature finder: no crash, no sanitizer report; a picture is either unreadable with a
// reason, or grey pixels of the working size with its own size and scale.
// Run it with a memory limit (fuzz/run.sh and the replay test pass 2048 MB): the
// decode budget must keep any input below that.
//
// Input: the file's bytes.

#include <QCoreApplication>

#include "FuzzSupport.h"
#include "match/MatchPicture.h"
#include "match/MatchSettings.h"
#include "match/PictureFeatures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image format plugins are found through the application.
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MatchSettings settings;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const MatchPicture picture = DecodeMatchPicture(bytes, settings.candidateSide, settings);
    if (!picture.Readable()) {
        FUZZ_CHECK(picture.grey.empty(), "pixels beside the problem " + picture.problem.toStdString());
        return 0;
    }
    const int longer = std::max(picture.grey.cols, picture.grey.rows);
    FUZZ_CHECK(picture.grey.type() == CV_8UC1 && longer > 0 && longer <= settings.candidateSide,
               "working picture of " + std::to_string(picture.grey.cols) + " x " + std::to_string(picture.grey.rows));
    FUZZ_CHECK(picture.size.width() > 0 && picture.size.height() > 0 && picture.scale > 0,
               "own size " + std::to_string(picture.size.width()) + " x " + std::to_string(picture.size.height()));
    const PictureFeatures features = FindFeatures(picture.grey, 200, settings);
    FUZZ_CHECK(features.descriptors.rows == features.Count() && features.sizes.size() == features.points.size(),
               std::to_string(features.points.size()) + " points, " + std::to_string(features.descriptors.rows) +
                   " descriptors");
    for (const cv::Point2f& p : features.points) {
        FUZZ_CHECK(p.x >= 0 && p.y >= 0 && p.x < picture.grey.cols && p.y < picture.grey.rows,
                   "a feature outside the picture at " + std::to_string(p.x) + ", " + std::to_string(p.y));
    }
    return 0;
}
