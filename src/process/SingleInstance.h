#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

// One program per data directory: a second one would open the same browser profile
// (which Chromium does not share between processes) and write the same pending.txt.
// The first start holds a lock file in the data directory and listens on a local
// socket in the runtime directory named after it; a later start asks that one to
// bring its window to the front and ends.
class SingleInstance {
public:
    explicit SingleInstance(const QString& dataDirectory);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Claim { Held, HeldByAnother, CannotWrite };
    // Held when this process now holds the data directory; a lock left by a program
    // that has gone (crashed, killed) is taken over. HeldByAnother only when a running
    // program holds the lock; CannotWrite when the lock could not be written (a full
    // disk, no permission), WriteError() then says the system's error number.
    Claim TryClaim();
    int WriteError() const { return writeError_; }
    // Another program holds the directory: asks it to bring its window to the front,
    // trying for at most limitMs while it may not listen yet. True when it answered.
    bool AskToRaise(int limitMs) const;
    // From now on each request of a later start runs onRequest (interface thread).
    void Listen(std::function<void()> onRequest);
    // The socket closes (its name is removed); the lock stays until destruction.
    void StopListening();

private:
    QString dataDirectory_;
    QString serverName_;
    QLockFile lock_;
    int writeError_ = 0;
    std::unique_ptr<QLocalServer> server_;
};
