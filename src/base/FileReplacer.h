#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The one way a file of the program is replaced: the new content goes into a temporary
// file beside the old one, every write is checked, the data is synced to the disk, and
// only then is the temporary renamed over the old file. On any failure the old file
// stays byte for byte, the temporary is removed and Problem() says why in the seller's
// words ("磁盘已满", "没有写入权限", …). A kill at any moment leaves the old or the new
// file, never a mix.
//
// A link at the path keeps pointing where it did (what it leads to is replaced); a
// folder, a pipe or a device there is never replaced. A file replaced keeps its mode;
// a new one gets the process's usual mode.
class FileReplacer {
public:
    explicit FileReplacer(QString path);
    ~FileReplacer(); // a temporary not committed is removed
    FileReplacer(const FileReplacer&) = delete;
    FileReplacer& operator=(const FileReplacer&) = delete;

    // Creates the temporary; false with Problem() when it cannot.
    bool Open();
    // Appends to the new content; after a failure every later call fails too.
    bool Write(QByteArrayView bytes);
    // Syncs, closes and renames; false with Problem() (and the old file kept) on failure.
    bool Commit();
    // Removes the temporary; the old file stays.
    void Cancel();

    const QString& Path() const { return path_; }
    const QString& Problem() const { return problem_; }

    // Open, Write and Commit in one; the reason in problem when it fails.
    static bool Replace(const QString& path, QByteArrayView bytes, QString* problem = nullptr);

private:
    bool Fail(int error);
    bool Fail(const QString& why);

    QString path_;
    QByteArray target_;    // the file renamed over (a link's target), native
    QByteArray temporary_; // native; empty when none exists
    int fd_ = -1;
    QString problem_;
};
