// What the seller is told of the watches outside the window: desktop notifications through
// a stand-in notification service on a private session bus, and the autostart entry as the
// desktop's own validator reads it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantMap>

#include "process/AutostartEntry.h"
#include "process/DesktopNotifier.h"
#include "support/TestSupport.h"

namespace {

// The notification service as a desktop runs it: records each notification and answers
// with its id.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary, body;
        QStringList actions;
    };
    std::vector<Shown> shown;

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(app);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        shown.push_back({summary, body, actions});
        return static_cast<uint>(100 + shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// A session bus of the test's own, made before anything of Qt asks for the session bus.
class PrivateSessionBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon->waitForStarted(10000))
            return;
        WaitUntil([] { return daemon->canReadLine(); }, 20000);
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished();
            delete daemon;
            daemon = nullptr;
        }
    }
    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start";
    }

    static inline QProcess* daemon = nullptr;
    static inline QString address;
};

TEST_F(PrivateSessionBus, ANotificationReachesTheServiceAndItsClickComesBack)
{
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("stand-in"));
    ASSERT_TRUE(service.isConnected());
    StandInNotifications standIn;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier;
    int clicks = 0;
    QObject::connect(&notifier, &DesktopNotifier::clicked, [&] { ++clicks; });
    ASSERT_TRUE(notifier.Notify(QStringLiteral("发现新的疑似盗图"), QStringLiteral("关键词：碎花连衣裙：3 个")));
    ASSERT_TRUE(WaitUntil([&] { return standIn.shown.size() == 1; }));
    EXPECT_EQ(standIn.shown[0].summary, QStringLiteral("发现新的疑似盗图"));
    EXPECT_EQ(standIn.shown[0].body, QStringLiteral("关键词：碎花连衣裙：3 个"));
    EXPECT_TRUE(standIn.shown[0].actions.contains(QStringLiteral("default")));

    // A click on another program's notification is not ours; on ours, it is.
    auto click = [&](uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        service.send(signal);
    };
    click(7);
    click(101);
    ASSERT_TRUE(WaitUntil([&] { return clicks == 1; }));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
}

TEST(AutostartEntryFile, PassesTheValidatorForAwkwardPathsAndGoesWhenRemoved)
{
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    for (const QString& program : {QStringLiteral("/usr/bin/qorvix"),
                                   QStringLiteral("/home/卖家 one/apps/\"q\" $HOME `x` 100% \\bin/qorvix")}) {
        SCOPED_TRACE(program.toStdString());
        QString problem;
        ASSERT_TRUE(AutostartEntry::Write(program, QStringLiteral("/home/卖家 one/.config/MorvanePictrel"), &problem))
            << problem.toStdString();
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {AutostartEntry::Path()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0);
        EXPECT_EQ(validate.readAll().trimmed().toStdString(), "");
        QFile file(AutostartEntry::Path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(" --tray\n"));
    }
    EXPECT_TRUE(AutostartEntry::Exists());
    EXPECT_TRUE(AutostartEntry::Remove());
    EXPECT_FALSE(AutostartEntry::Exists());
}

} // namespace

#include "watch_notify_test.moc"
