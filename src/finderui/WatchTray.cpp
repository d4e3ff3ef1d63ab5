#include "finderui/WatchTray.h"

#include <QAction>

#include "cases/CaseBook.h"
#include "find/WatchKeeper.h"

WatchTray::WatchTray(WatchKeeper& keeper, CaseBook& book, const QIcon& icon, Actions actions, QObject* parent)
    : QObject(parent), keeper_(keeper), book_(book), actions_(std::move(actions))
{
    icon_.setIcon(icon);
    menu_.setAccessibleName(QStringLiteral("监控菜单"));
    auto add = [this](const QString& text, std::function<void()> run) {
        QAction* action = menu_.addAction(text);
        connect(action, &QAction::triggered, this, [run = std::move(run)] {
            if (run)
                run();
        });
        return action;
    };
    add(QStringLiteral("打开查找盗图"), [this] {
        if (actions_.openFinder)
            actions_.openFinder();
    });
    add(QStringLiteral("打开主窗口"), [this] {
        if (actions_.openMainWindow)
            actions_.openMainWindow();
    });
    add(QStringLiteral("立即运行全部监控"), [this] { keeper_.RunAllNow(); });
    pause_ = add(QStringLiteral("暂停监控"), {});
    pause_->setCheckable(true);
    connect(pause_, &QAction::toggled, this, [this](bool on) {
        if (on != keeper_.Paused())
            keeper_.SetPaused(on);
    });
    menu_.addSeparator();
    add(QStringLiteral("退出"), [this] {
        if (actions_.quit)
            actions_.quit();
    });
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && actions_.openFinder)
            actions_.openFinder();
    });
    connect(&keeper_, &WatchKeeper::changed, this, &WatchTray::Refresh);
    connect(&book_, &CaseBook::changed, this, &WatchTray::Refresh);
    Refresh();
}

void WatchTray::Show()
{
    icon_.show();
}

void WatchTray::Hide()
{
    icon_.hide();
}

void WatchTray::Refresh()
{
    const int fresh = book_.Watches().MarkedCount(CaseMark::New);
    const int due = book_.Watches().MarkedCount(CaseMark::DueRefile);
    QString tip = QStringLiteral("Morvane Pictrel 监控：新发现 %1 个，待再次投诉 %2 个").arg(fresh).arg(due);
    if (keeper_.Paused())
        tip += QStringLiteral("（已暂停）");
    else if (keeper_.WaitingForLogin())
        tip += QStringLiteral("（需要登录才能继续监控）");
    icon_.setToolTip(tip);
    const QSignalBlocker quiet(pause_);
    pause_->setChecked(keeper_.Paused());
}
