#pragma once
// FIFOs for tests of what must never wait on one, and a rescue for a step that does.

#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A FIFO nobody writes to: an open of it for reading waits for a writer (and one for
// writing waits for a reader).
inline void MakePipe(const QString& path)
{
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
}

// Lets an open of the pipe that waits for the other end return, so a test that finds
// something stuck on it can still end.
inline void LetPipeGo(const QString& path)
{
    for (const int mode : {O_WRONLY, O_RDONLY}) {
        const int fd = ::open(QFile::encodeName(path).constData(), mode | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
}

// Watches a step that must not wait on a pipe. Should the step not have ended within
// the limit, the pipe is let go again and again, so the test still ends and says so.
//
//     PipeRescue rescue(pipe);
//     ReadTheSettings();
//     EXPECT_TRUE(rescue.End());
class PipeRescue {
public:
    explicit PipeRescue(const QString& pipe, std::chrono::seconds limit = std::chrono::seconds(60))
        : pipe_(pipe), thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (changed_.wait_for(lock, limit, [this] { return ended_; }))
                  return;
              needed_ = true;
              while (!changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ended_; }))
                  LetPipeGo(pipe_);
          })
    {
    }
    ~PipeRescue() { End(); }
    PipeRescue(const PipeRescue&) = delete;
    PipeRescue& operator=(const PipeRescue&) = delete;

    // The step has ended; true when it ended by itself within the limit.
    bool End()
    {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return !needed_;
    }

private:
    const QString pipe_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    bool needed_ = false;
    std::thread thread_;
};
