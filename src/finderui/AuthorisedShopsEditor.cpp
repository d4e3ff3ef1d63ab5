/*
 * Builds a widget that lists the case book's authorised and own shops and offers fields and
 * buttons to add and remove them. Add hands the typed link or id and name to the book with the
 * kind taken from the own-shop box, and reports the result through the said callback.
 * RemoveSelected removes the chosen row's shop by the key stored on it. A successful change
 * reloads the list from the book, so the rows show the book's state.
 */
#include "finderui/AuthorisedShopsEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "base/TextCodec.h"
#include "cases/CaseBook.h"

namespace {
// Each row keeps the shop's key under this role. Removal uses that key, not the shown text, which
// mixes the kind, the name and the given link.
constexpr int KeyRole = Qt::UserRole;
} // namespace

AuthorisedShopsEditor::AuthorisedShopsEditor(CaseBook& book, std::function<void(const QString&)> said, QWidget* parent)
    : QWidget(parent), book_(book), said_(std::move(said))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("授权店铺和我的店铺（不投诉、不勾选）"), this);
    title->setAccessibleName(QStringLiteral("授权店铺说明"));
    grid->addWidget(title, 0, 0, 1, 3);
    list_ = new QListWidget(this);
    list_->setAccessibleName(QStringLiteral("授权店铺"));
    grid->addWidget(list_, 1, 0, 1, 3);
    shop_ = new QLineEdit(this);
    shop_->setPlaceholderText(QStringLiteral("店铺链接或编号"));
    shop_->setAccessibleName(shop_->placeholderText());
    own_ = new QCheckBox(QStringLiteral("我的店铺"), this);
    own_->setAccessibleName(QStringLiteral("我的店铺"));
    own_->setToolTip(QStringLiteral("这是我自己的店铺：它的商品不算盗图"));
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("店铺名称"));
    name_->setAccessibleName(name_->placeholderText());
    // Each field a row of its own, so neither is squeezed beside the buttons.
    shop_->setMinimumWidth(160);
    name_->setMinimumWidth(160);
    grid->addWidget(shop_, 2, 0, 1, 2);
    grid->addWidget(own_, 2, 2);
    grid->addWidget(name_, 3, 0, 1, 3);
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    add->setAccessibleName(QStringLiteral("添加授权店铺"));
    auto* remove = new QPushButton(QStringLiteral("移除"), this);
    remove->setAccessibleName(QStringLiteral("移除授权店铺"));
    grid->addWidget(add, 4, 1);
    grid->addWidget(remove, 4, 2);
    grid->setColumnStretch(0, 1);
    connect(add, &QPushButton::clicked, this, [this] {
        // The fields and the box are cleared only when the book took the shop, so a refused entry
        // stays to be corrected.
        if (Add(shop_->text(), name_->text())) {
            shop_->clear();
            name_->clear();
            own_->setChecked(false);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    Reload();
}

bool AuthorisedShopsEditor::Add(const QString& linkOrId, const QString& name)
{
    const bool own = own_->isChecked();
    const QString kind = own ? QStringLiteral("我的店铺") : QStringLiteral("授权店铺");
    QString problem;
    // On refusal the book's problem text goes to the status line and the list is left unchanged.
    if (!book_.AddShop(FromQt(linkOrId), FromQt(name), own ? ShopKind::Own : ShopKind::Authorised, &problem)) {
        said_(kind + QStringLiteral("没有添加：") + problem);
        return false;
    }
    Reload();
    // The confirmation names the shop by its trimmed name, or by the trimmed link or id when no
    // name was typed.
    said_(QStringLiteral("已添加") + kind + QStringLiteral("：") + (name.trimmed().isEmpty() ? linkOrId.trimmed() : name.trimmed()));
    return true;
}

bool AuthorisedShopsEditor::RemoveSelected()
{
    const QListWidgetItem* item = list_->currentItem();
    if (!item)
        return false;
    const QString shown = item->text();
    // A failed removal says nothing and leaves the list as shown.
    if (!book_.RemoveAuthorisedShop(FromQt(item->data(KeyRole).toString())))
        return false;
    Reload();
    said_(QStringLiteral("已移除店铺：") + shown);
    return true;
}

void AuthorisedShopsEditor::Reload()
{
    list_->clear();
    for (const AuthorisedShop& shop : book_.Shops()) {
        const QString name = ToQt(shop.name);
        const QString kind = shop.kind == ShopKind::Own ? QStringLiteral("【我的店铺】") : QString();
        // Example: an own shop named A given as 123 shows the own-shop tag, then "A  123"; an
        // unnamed authorised shop shows only its given text.
        auto* item = new QListWidgetItem(kind + (name.isEmpty() ? QString() : name + QStringLiteral("  ")) + ToQt(shop.given), list_);
        item->setData(KeyRole, ToQt(shop.key));
    }
}
