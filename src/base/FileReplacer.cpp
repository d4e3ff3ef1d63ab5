#include "base/FileReplacer.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileError.h"
#include "base/RegularFile.h"
#include "base/TextCodec.h"

namespace {

// The folder of a native path, for syncing the rename into it.
QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

FileReplacer::FileReplacer(QString path) : path_(std::move(path)) {}

FileReplacer::~FileReplacer()
{
    Cancel();
}

bool FileReplacer::Fail(int error)
{
    return Fail(FileErrorReason(error));
}

bool FileReplacer::Fail(const QString& why)
{
    if (problem_.isEmpty())
        problem_ = why;
    Cancel();
    return false;
}

bool FileReplacer::Open()
{
    Cancel();
    problem_.clear();
    // A folder or a pipe at the path is left alone, never replaced.
    if (const std::string why = NotRegularFileReason(FromQt(path_)); !why.empty())
        return Fail(ToQt(why));
    const QFileInfo info(path_);
    // The file a link leads to is replaced, and the link kept.
    target_ = QFile::encodeName(info.isSymLink() ? info.canonicalFilePath() : path_);
    struct stat old {};
    const bool replacing = ::stat(target_.constData(), &old) == 0;

    QByteArray name = target_;
    const qsizetype slash = name.lastIndexOf('/');
    name.insert(slash + 1, '.');
    name += ".XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return Fail(errno);
    temporary_ = name;
    // mkstemp makes the file the owner's alone; a new file gets the usual mode instead.
    mode_t mode = old.st_mode & 07777;
    if (!replacing) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0)
        return Fail(errno);
    return true;
}

bool FileReplacer::Write(QByteArrayView bytes)
{
    if (fd_ < 0)
        return Fail(problem_.isEmpty() ? QStringLiteral("文件没有打开") : problem_);
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd_, data, static_cast<size_t>(left));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        if (wrote == 0)
            return Fail(ENOSPC);
        data += wrote;
        left -= wrote;
    }
    return true;
}

bool FileReplacer::Commit()
{
    if (fd_ < 0)
        return Fail(problem_.isEmpty() ? QStringLiteral("文件没有打开") : problem_);
    // Some file systems find the disk full only when the data goes out.
    if (::fsync(fd_) != 0)
        return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        return Fail(errno);
    temporary_.clear();
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(FolderOf(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

void FileReplacer::Cancel()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

bool FileReplacer::Replace(const QString& path, QByteArrayView bytes, QString* problem)
{
    FileReplacer file(path);
    const bool done = file.Open() && file.Write(bytes) && file.Commit();
    if (!done && problem)
        *problem = file.Problem();
    return done;
}
