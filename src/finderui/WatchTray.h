#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

class CaseBook;
class QAction;
class WatchKeeper;

// The tray icon while watches are on: its tooltip counts the new copies and the cases due
// to be filed again; its menu opens the finder or the main window, runs every watch now,
// pauses them, or ends the program.
class WatchTray : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openFinder;
        std::function<void()> openMainWindow;
        std::function<void()> quit;
    };
    WatchTray(WatchKeeper& keeper, CaseBook& book, const QIcon& icon, Actions actions, QObject* parent = nullptr);

    void Show();
    void Hide();
    // Reads the counts and the pause again.
    void Refresh();
    QString ToolTip() const { return icon_.toolTip(); }
    QMenu& Menu() { return menu_; }

private:
    WatchKeeper& keeper_;
    CaseBook& book_;
    Actions actions_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QAction* pause_ = nullptr;
};
