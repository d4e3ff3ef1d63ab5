#include "process/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace {
const char* const Service = "org.freedesktop.Notifications";
const char* const Path = "/org/freedesktop/Notifications";
const char* const Interface = "org.freedesktop.Notifications";
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

bool DesktopNotifier::Notify(const QString& summary, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!listening_)
        listening_ = bus.connect(QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface),
                                 QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Interface), QStringLiteral("Notify"));
    // The "default" action is the click on the notification itself.
    call << QStringLiteral("Morvane Pictrel") << uint(0) << QStringLiteral("qorvix") << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("打开")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("qorvix")}} << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QPointer<DesktopNotifier> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher* answered) {
        const QDBusPendingReply<uint> reply = *answered;
        if (self && reply.isValid())
            self->shown_.insert(reply.value());
        answered->deleteLater();
    });
    return true;
}

void DesktopNotifier::ActionInvoked(uint id, const QString& action)
{
    Q_UNUSED(action);
    if (shown_.remove(id))
        emit clicked();
}
