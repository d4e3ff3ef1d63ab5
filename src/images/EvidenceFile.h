#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// Where a link's evidence picture is kept, how it is written, and whether the run may
// upload it.

// Item numbers that name an evidence file: ASCII digits only, a few dozen at most, so
// no item number can steer the path out of the evidence folder.
bool IsEvidenceItemNumber(const std::string& itemNumber);

// evidence/<item number>.jpg under the data directory; empty when the directory is
// empty or the item number is not one IsEvidenceItemNumber takes.
QString EvidencePath(const QString& dataDirectory, const std::string& itemNumber);

// Writes the bytes to path through a temporary file renamed into place, so a reader
// never sees half a file; the folder is made when missing. Empty on success, else why not.
QString WriteEvidenceFile(const QString& path, const QByteArray& bytes);

// The original an evidence picture was made from stays on this machine, beside the
// picture in evidence/<item number>.original (the path as UTF-8, nothing else), so the
// re-check can match with it; the picture itself names nothing. Written as
// WriteEvidenceFile writes; empty on success, else why not.
QString WriteEvidenceOriginal(const QString& dataDirectory, const std::string& itemNumber,
                              const QString& originalPath);
// The original's path kept for the item's evidence picture; empty when there is no
// picture, nothing was kept, or what is kept is not one path.
QString EvidenceOriginal(const QString& dataDirectory, const std::string& itemNumber);

// Whether a link's evidence file can be uploaded.
struct EvidenceCheck {
    enum class State {
        Missing,  // nothing at the path: the link has no evidence picture
        Usable,   // a regular file under EvidenceBytesLimit that decodes as a picture
        Unusable, // something is there, but not that: reason says why
    };
    State state = State::Missing;
    QString reason;
};
EvidenceCheck CheckEvidenceFile(const QString& path);
// The same test on bytes already read (any bytes: their header is judged first).
EvidenceCheck CheckEvidenceBytes(const QByteArray& bytes);
