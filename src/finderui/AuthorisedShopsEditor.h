#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class CaseBook;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "授权店铺": the shops the seller allowed to use the pictures, and the seller's own
// (我的店铺), kept in the case book. A shop is added by its link or id with a name,
// ticked 我的店铺 when it is the seller's, and removed by choosing it.
class AuthorisedShopsEditor : public QWidget {
public:
    // `said` receives a line for the tab's status (what was added, why not).
    AuthorisedShopsEditor(CaseBook& book, std::function<void(const QString&)> said, QWidget* parent = nullptr);

    // The editor's actions, as its buttons run them; Add takes the shop's kind from
    // the 我的店铺 box.
    bool Add(const QString& linkOrId, const QString& name);
    bool RemoveSelected();
    // Shows the book's list again.
    void Reload();
    QListWidget* List() const { return list_; }

private:
    CaseBook& book_;
    std::function<void(const QString&)> said_;
    QPointer<QListWidget> list_;
    QPointer<QLineEdit> shop_;
    QPointer<QLineEdit> name_;
    QPointer<QCheckBox> own_;
};
