// What the seller is told of the watches outside the window: desktop notifications through
// a stand-in notification service on a private session bus, and the autostart entry as the
// desktop's own validator reads it.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "process/AutostartEntry.h"
#include "process/DesktopNotifier.h"
#include "support/StandInNotifications.h"
#include "support/TestSupport.h"

namespace {

TEST(DesktopNotifications, ANotificationReachesTheServiceAndOnlyItsOwnClickComesBack)
{
    StandInNotifications service;
    QString problem;
    if (!service.Start(&problem))
        GTEST_SKIP() << problem.toStdString();
    DesktopNotifier notifier;
    int clicks = 0;
    QObject::connect(&notifier, &DesktopNotifier::clicked, [&] { ++clicks; });
    ASSERT_TRUE(notifier.Notify(QStringLiteral("发现新的疑似盗图"), QStringLiteral("关键词：碎花连衣裙：3 个")));
    ASSERT_TRUE(WaitUntil([&] { return service.shown.size() == 1; }));
    EXPECT_EQ(service.shown[0].summary, QStringLiteral("发现新的疑似盗图"));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("关键词：碎花连衣裙：3 个"));
    EXPECT_TRUE(service.shown[0].actions.contains(QStringLiteral("default")));
    // Its id comes back with the answer: a click before that, or on another program's
    // notification, is not ours.
    service.Click(7);
    ASSERT_TRUE(WaitUntil([&] {
        service.Click(service.shown[0].id);
        return clicks > 0;
    }));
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
