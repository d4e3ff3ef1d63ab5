#include "base/LineAppender.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileError.h"

namespace {

// Where the file's last line end is followed by nothing but a cut line: the length
// the file is cut back to. -1 when it cannot be read.
off_t WholeLinesEnd(int fd, off_t size)
{
    char buffer[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > off_t(sizeof buffer) ? end - off_t(sizeof buffer) : 0;
        const ssize_t got = ::pread(fd, buffer, static_cast<size_t>(end - start), start);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != end - start)
            return -1;
        for (ssize_t i = got; i > 0; --i) {
            if (buffer[i - 1] == '\n')
                return start + i;
        }
        end = start;
    }
    return 0;
}

} // namespace

LineAppender::~LineAppender()
{
    Close();
}

void LineAppender::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool LineAppender::Open(const QString& path, Mode mode, int permissions)
{
    Close();
    path_ = path;
    problem_.clear();
    int flags = O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode == Mode::CreateNew)
        flags |= O_EXCL;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, static_cast<mode_t>(permissions));
    if (fd < 0) {
        problem_ = errno == EEXIST ? QStringLiteral("文件已经存在") : FileErrorReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem_ = QStringLiteral("不是普通文件");
        return false;
    }
    if (st.st_size > 0) {
        const off_t whole = WholeLinesEnd(fd, st.st_size);
        if (whole < 0 || (whole < st.st_size && ::ftruncate(fd, whole) != 0)) {
            problem_ = FileErrorReason(errno);
            ::close(fd);
            return false;
        }
    }
    fd_ = fd;
    return true;
}

bool LineAppender::Append(QByteArrayView lines)
{
    if (fd_ < 0) {
        if (problem_.isEmpty())
            problem_ = QStringLiteral("文件没有打开");
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        problem_ = FileErrorReason(errno);
        return false;
    }
    const char* data = lines.data();
    qsizetype left = lines.size();
    while (left > 0) {
        const ssize_t wrote = ::write(fd_, data, static_cast<size_t>(left));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            problem_ = FileErrorReason(wrote < 0 ? errno : ENOSPC);
            // What part of the lines got in comes off again: the file ends at a whole line.
            while (::ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
            }
            return false;
        }
        data += wrote;
        left -= wrote;
    }
    return true;
}

qsizetype LineAppender::WholeLinesLength(QByteArrayView bytes)
{
    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    return lastEnd < 0 ? 0 : lastEnd + 1;
}
