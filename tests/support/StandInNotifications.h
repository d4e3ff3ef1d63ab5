#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A session bus of a test's own (dbus-daemon), with a stand-in for the desktop's
// notification service on it: it keeps each notification and answers with its id, and
// can click one. Start it before anything of Qt asks for the session bus: it points
// DBUS_SESSION_BUS_ADDRESS at itself.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id = 0;
        QString summary, body;
        QStringList actions;
    };

    StandInNotifications();
    ~StandInNotifications() override;
    // Starts the bus and takes the service's name; false (with the reason) when it cannot.
    bool Start(QString* problem = nullptr);
    // The seller clicks the notification of this id.
    void Click(uint id);

    std::vector<Shown> shown;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();

private:
    std::unique_ptr<QProcess> daemon_;
    QString connection_;
};
