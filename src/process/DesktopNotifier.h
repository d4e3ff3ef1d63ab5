#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Nothing waits for the service: a call goes out and its
// answer (the notification's id, to know its clicks) comes back later.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject* parent = nullptr);

    // Shows one notification; false when there is no session bus to send it on.
    bool Notify(const QString& summary, const QString& body);

signals:
    // The seller clicked one of this program's notifications.
    void clicked();

private slots:
    void ActionInvoked(uint id, const QString& action);

private:
    QSet<uint> shown_;
    bool listening_ = false;
};
