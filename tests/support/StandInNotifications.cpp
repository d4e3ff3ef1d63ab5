#include "StandInNotifications.h"

#include <QDBusMessage>

#include "TestSupport.h"

StandInNotifications::StandInNotifications() = default;

StandInNotifications::~StandInNotifications()
{
    if (!connection_.isEmpty())
        QDBusConnection::disconnectFromBus(connection_);
    if (daemon_) {
        daemon_->kill();
        daemon_->waitForFinished();
    }
}

bool StandInNotifications::Start(QString* problem)
{
    daemon_ = std::make_unique<QProcess>();
    daemon_->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_->waitForStarted(10000) || !WaitUntil([&] { return daemon_->canReadLine(); }, 20000)) {
        if (problem)
            *problem = QStringLiteral("dbus-daemon did not start: ") + daemon_->errorString();
        return false;
    }
    const QString address = QString::fromUtf8(daemon_->readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    connection_ = QStringLiteral("stand-in-notifications");
    QDBusConnection bus = QDBusConnection::connectToBus(address, connection_);
    const bool ok = bus.isConnected() &&
                    bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                       QDBusConnection::ExportAllSlots) &&
                    bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    if (!ok && problem)
        *problem = bus.lastError().message();
    return ok;
}

void StandInNotifications::Click(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    QDBusConnection(connection_).send(signal);
}

uint StandInNotifications::Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                                  const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
{
    Q_UNUSED(app);
    Q_UNUSED(replaces);
    Q_UNUSED(icon);
    Q_UNUSED(hints);
    Q_UNUSED(timeout);
    const uint id = uint(100 + shown.size());
    shown.push_back({id, summary, body, actions});
    return id;
}

QStringList StandInNotifications::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}
