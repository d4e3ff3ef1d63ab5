#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// Two ways to fill a disk for real.

// Files of this process may grow to `bytes` while it lives: a write past that fails
// with EFBIG instead of ending the process, as a write to a full disk fails with
// ENOSPC. The limit counts from a file's start, so a file already longer takes no
// more bytes at all.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_ {};
    struct sigaction oldAction_ {};
};

// A small tmpfs of its own at `folder` (made when missing), unmounted at the end; only
// root may mount one. Fill() takes what room is left.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const QString& folder) : folder_(folder)
    {
        if (::geteuid() != 0) {
            why_ = "a tmpfs needs root";
            return;
        }
        QDir().mkpath(folder_);
        if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
            why_ = std::string("no tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    // Why it is not mounted.
    const std::string& Why() const { return why_; }

    bool Fill() const
    {
        QFile filler(folder_ + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // Whatever part of a block is left too.
        while (filler.write("f", 1) == 1) {
        }
        return true;
    }

private:
    QString folder_;
    bool mounted_ = false;
    std::string why_;
};
