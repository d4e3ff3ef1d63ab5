#include "resources/DialogTemplates.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

#include "toolkit/DialogWindow.h"

namespace {

enum class Kind { Static, Edit, MultiEdit, SysLink, Button };

struct ControlTemplate {
    int id;
    Kind kind;
    const char* text;
    int x, y, w, h;
    const char* accessibleName; // what screen readers call the control
};

// Template 1000: the main window, in dialog units.
const ControlTemplate MainControls[] = {
    {1006, Kind::Static, "待投诉链接[每行一个]：", 6, 6, 85, 9, "待投诉链接[每行一个]："},
    {1009, Kind::MultiEdit, "", 3, 21, 204, 69, "待投诉链接[每行一个]："},
    {1007, Kind::Static, "我的链接：", 3, 103, 40, 9, "我的链接："},
    {1008, Kind::Edit, "", 45, 100, 162, 15, "我的链接："},
    {1003, Kind::SysLink, "<a>投诉图片：</a>", 3, 128, 40, 8, "投诉图片："},
    {1010, Kind::Static, "【注意：单张图片不能超过5M】", 87, 138, 118, 9, "【注意：单张图片不能超过5M】"},
    {1011, Kind::SysLink, "<a>套图：</a>", 3, 160, 27, 9, "套图："},
    {1012, Kind::SysLink, "<a>其它：</a>", 3, 190, 27, 9, "其它："},
    {1013, Kind::Static, "留言：", 3, 225, 27, 9, "留言："},
    {1014, Kind::Edit, "", 45, 222, 162, 15, "留言："},
    {1005, Kind::MultiEdit, "", 3, 246, 162, 66, "活动日志"},
    {1001, Kind::Button, "开始工作", 168, 246, 40, 22, "开始工作"},
    {1015, Kind::Button, "停止", 168, 270, 40, 22, "停止"},
    {1004, Kind::Button, "使用帮助", 168, 297, 40, 15, "使用帮助"},
    {1002, Kind::SysLink, "<a>登录淘宝：</a>", 174, 6, 41, 8, "登录淘宝："},
    {1016, Kind::SysLink, "<a>重试未成功</a>", 127, 6, 46, 8, "重试未成功"},
    {1017, Kind::SysLink, "<a>查找盗图</a>", 91, 6, 35, 8, "查找盗图"},
};

// "<a>text</a>" becomes a rich-text link with one target.
QString LinkMarkup(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1String("<a>"), QLatin1String("<a href=\"#0\">"));
    return inner;
}

QWidget* MakeControl(const ControlTemplate& c, QWidget* parent)
{
    const QString text = QString::fromUtf8(c.text);
    QWidget* w = nullptr;
    switch (c.kind) {
    case Kind::Static:
        w = new QLabel(text, parent);
        break;
    case Kind::SysLink: {
        auto* label = new QLabel(LinkMarkup(text), parent);
        label->setTextFormat(Qt::RichText);
        label->setAutoFillBackground(false); // transparent over the dialog
        w = label;
        break;
    }
    case Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        w = edit;
        break;
    }
    case Kind::MultiEdit: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setTabChangesFocus(true);
        w = edit;
        break;
    }
    case Kind::Button: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(false);
        w = button;
        break;
    }
    }
    w->setProperty("controlId", c.id);
    w->setObjectName(QStringLiteral("ctl%1").arg(c.id));
    w->setAccessibleName(QString::fromUtf8(c.accessibleName));
    w->setGeometry(DialogUnitsX(c.x), DialogUnitsY(c.y), DialogUnitsX(c.w), DialogUnitsY(c.h));
    if (c.kind == Kind::Edit || c.kind == Kind::MultiEdit || c.kind == Kind::Button)
        w->setFocusPolicy(Qt::StrongFocus);
    return w;
}

} // namespace

int DialogUnitsX(int units)
{
    return static_cast<int>(std::lround(units * 1.5));
}

int DialogUnitsY(int units)
{
    return static_cast<int>(std::lround(units * 1.625));
}

QDialog* BuildDialogFromTemplate(int templateId, QWidget* owner)
{
    if (templateId != MainDialogTemplateId)
        return nullptr;
    auto* dialog = new ToolkitDialog(owner);
    dialog->setWindowTitle(QString::fromUtf8("IDD_对话框"));
    dialog->setObjectName(QStringLiteral("dlg1000"));
    // Caption, system menu, minimize and maximize boxes; no help button. The window
    // grows from the template's size, never below it.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    dialog->resize(DialogUnitsX(544), DialogUnitsY(319));
    dialog->setMinimumSize(dialog->size());
    for (const ControlTemplate& c : MainControls)
        MakeControl(c, dialog);
    return dialog;
}
