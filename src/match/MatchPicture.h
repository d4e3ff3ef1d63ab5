#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <opencv2/core.hpp>

struct MatchSettings;

// A picture made ready for matching: grey pixels with the longer side at the working
// size, or why it cannot be read.
struct MatchPicture {
    cv::Mat grey;     // CV_8UC1; empty when unreadable
    QSize size;       // the picture's own size in pixels
    double scale = 1; // working pixels per own pixel
    QString problem;  // why it is unreadable; empty when it was read

    bool Readable() const { return problem.isEmpty(); }
};

// Decodes picture bytes of any format the platform reads, within the program's decode
// budget (a header that promises more than the budget is refused before decoding), a
// transparent picture laid on white, to a longer side of `side` pixels.
MatchPicture DecodeMatchPicture(const QByteArray& bytes, int side, const MatchSettings& settings);
// The same for a file; only a regular file is read, and none larger than the settings allow.
MatchPicture ReadMatchPicture(const QString& path, int side, const MatchSettings& settings);
// A file's bytes as ReadMatchPicture takes them, or empty with the reason in `problem`.
QByteArray ReadPictureBytes(const QString& path, const MatchSettings& settings, QString* problem);
// A readable picture smaller than `side` on its longer side, enlarged to it.
void EnlargeSmall(MatchPicture& picture, int side);
