// The preview decoder on any bytes, at preview size and at full size: no crash, no
// sanitizer report, a preview is either nothing or exactly the size asked for. The
// run's check of an evidence file on the same bytes.
// Run it with a memory limit (fuzz/run.sh and the replay test pass 2048 MB): the
// decoder's own limits must keep any input below that.
//
// Input: the file's bytes.

#include <QCoreApplication>
#include <QImage>

#include "FuzzSupport.h"
#include "images/EvidenceFile.h"
#include "images/EvidencePicture.h"
#include "images/Thumbnail.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The image format plugins are found through the application.
    static QCoreApplication app(*argc, *argv);
    // Broken files are the point here: the decoders' complaints about them are noise.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    int width = -1;
    int height = -1;
    const QImage preview = LoadPictureHandle(bytes, QSize(PreviewSize, PreviewSize), &width, &height);
    FUZZ_CHECK(preview.isNull() || preview.size() == QSize(PreviewSize, PreviewSize),
               "preview of " + std::to_string(preview.width()) + " x " + std::to_string(preview.height()));
    FUZZ_CHECK(size == 0 || (width >= 0 && height >= 0),
               "own size " + std::to_string(width) + " x " + std::to_string(height));
    const QImage whole = LoadPictureHandle(bytes);
    FUZZ_CHECK(whole.isNull() || (whole.width() > 0 && whole.height() > 0), "an empty picture that is not null");
    // The run's check of an evidence file: whatever it takes is a picture under the limit.
    const EvidenceCheck evidence = CheckEvidenceBytes(bytes);
    FUZZ_CHECK(evidence.state != EvidenceCheck::State::Missing, "bytes judged missing");
    FUZZ_CHECK(evidence.state != EvidenceCheck::State::Usable || (size < EvidenceBytesLimit && !whole.isNull()),
               "an evidence file taken that is no picture under the limit");
    FUZZ_CHECK(evidence.state == EvidenceCheck::State::Usable || !evidence.reason.isEmpty(), "refused without a reason");
    return 0;
}
