#include "process/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char* const RaiseRequest = "raise\n";
const char* const RaiseAnswer = "raised\n";
// How long a request or an answer may take on the way once connected.
constexpr int ExchangeLimitMs = 5000;

// The lock's file, in the data directory (made when missing, as the log's folder would be).
QString LockFileIn(const QString& dataDirectory)
{
    QDir().mkpath(dataDirectory);
    return dataDirectory + QStringLiteral("/instance.lock");
}

// The socket's full name: a hash of the data directory's path, in the runtime directory.
QString ServerName(const QString& dataDirectory)
{
    const QByteArray path = QFileInfo(dataDirectory).absoluteFilePath().toUtf8();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/MorvanePictrel-") + hash;
}
} // namespace

SingleInstance::SingleInstance(const QString& dataDirectory)
    : dataDirectory_(dataDirectory), serverName_(ServerName(dataDirectory)), lock_(LockFileIn(dataDirectory))
{
    // Only a dead owner makes the lock stale, never its age: a window stays open for days.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    StopListening();
}

SingleInstance::Claim SingleInstance::TryClaim()
{
    writeError_ = 0;
    if (lock_.tryLock(0))
        return Claim::Held;
    if (lock_.error() == QLockFile::LockFailedError)
        return Claim::HeldByAnother;
    // The lock says only that it could not be written: a small file of the same kind tells why.
    const QByteArray probe = QFile::encodeName(dataDirectory_ + QStringLiteral("/instance.probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        writeError_ = errno;
        return Claim::CannotWrite;
    }
    const char text[] = "0123456789\nMorvanePictrel\n";
    if (::write(fd, text, sizeof text - 1) != ssize_t(sizeof text - 1) || ::fsync(fd) != 0)
        writeError_ = errno;
    ::close(fd);
    ::unlink(probe.constData());
    if (writeError_ == 0)
        writeError_ = EIO;
    return Claim::CannotWrite;
}

bool SingleInstance::AskToRaise(int limitMs) const
{
    // The holder listens right after taking the lock; until it does, connecting fails.
    const QDeadlineTimer deadline(limitMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(RaiseRequest);
            if (!socket.waitForBytesWritten(ExchangeLimitMs))
                return false;
            QByteArray answer;
            while (!answer.endsWith('\n') && socket.waitForReadyRead(ExchangeLimitMs))
                answer += socket.readAll();
            return answer == RaiseAnswer;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

void SingleInstance::Listen(std::function<void()> onRequest)
{
    StopListening();
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever made a socket of this name is gone: the lock was ours to take.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        server_.reset();
        return;
    }
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onRequest = std::move(onRequest)] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRequest] {
                if (!socket->readAll().contains('\n'))
                    return;
                if (onRequest)
                    onRequest();
                socket->write(RaiseAnswer);
                socket->disconnectFromServer();
            });
        }
    });
}

void SingleInstance::StopListening()
{
    if (server_)
        server_->close();
    server_.reset();
}
