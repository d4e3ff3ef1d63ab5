#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A file that grows by whole lines (a run's report, the day's log): each line is
// written whole or not at all. A write that fails part way is cut back off, so the
// file ends at its last whole line; a file found ending in a half-written line (a
// kill in the middle of a write) is cut back to its last whole line before anything
// is added. Lines end in LF (a CR LF line too). Only a regular file is ever opened,
// and never blocks on a pipe.
class LineAppender {
public:
    enum class Mode {
        Append,    // opened or made; a half-written last line is cut off first
        CreateNew, // made; a file already there is an error
    };

    LineAppender() = default;
    ~LineAppender();
    LineAppender(const LineAppender&) = delete;
    LineAppender& operator=(const LineAppender&) = delete;

    // False with Problem() when the file cannot be opened or made.
    bool Open(const QString& path, Mode mode, int permissions = 0666);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    const QString& Path() const { return path_; }

    // Writes lines (one or more, each ending in LF) and hands them to the system; false
    // with Problem() when they could not all be written, the file then as it was before.
    bool Append(QByteArrayView lines);
    const QString& Problem() const { return problem_; }

    // How many bytes of bytes end at its last line end: a cut last line is left out.
    static qsizetype WholeLinesLength(QByteArrayView bytes);

private:
    QString path_;
    int fd_ = -1;
    QString problem_;
};
