// Qt's own texts around the program's Chinese ones are Chinese too: the buttons of
// the program's message boxes and the image chooser's labels.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/MessageBoxUser.h"
#include "support/TestSupport.h"
#include "toolkit/MessageBox.h"
#include "process/Translations.h"

namespace {
// The buttons of a program message box, joined by "/" ("确定/取消").
std::string ButtonsOfBox(MessageButtons type)
{
    MessageBoxUser user;
    ShowMessage("点击确定后立即开始更新！", type, "软件需要更新");
    return user.boxes.empty() ? std::string() : user.boxes[0].buttons.join(QLatin1Char('/')).toStdString();
}

// Shown text without its keyboard mnemonic ("打开(&O)" reads 打开).
QString Shown(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
}
} // namespace

TEST(QtTranslations, MessageBoxButtonsReadChineseWhateverTheSystemLanguage)
{
    struct Case {
        const char* system;
        const char* okCancel;
        const char* ok;
    } cases[] = {
        {"en_US", "确定/取消", "确定"},
        {"de_DE", "确定/取消", "确定"},
        {"C", "确定/取消", "确定"},
        {"zh_CN", "确定/取消", "确定"},
        {"zh_SG", "确定/取消", "确定"}, // no catalogue of its own
        {"zh_TW", "確定/取消", "確定"}, // the system's own Chinese first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        ASSERT_TRUE(InstallTranslations(QLocale(QString::fromLatin1(c.system))));
        EXPECT_EQ(ButtonsOfBox(MessageButtons::OkCancel), c.okCancel);
        EXPECT_EQ(ButtonsOfBox(MessageButtons::Ok), c.ok);
    }
}

TEST(QtTranslations, FileDialogIsChinese)
{
    ASSERT_TRUE(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    QFileDialog dialog(nullptr, QStringLiteral("请选择 2-5个"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons);
    QStringList shown = {
        Shown(dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text()),
        Shown(dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text()),
        Shown(dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"))->text()),
    };
    for (const QAbstractButton* b : buttons->buttons())
        shown << Shown(b->text());
    ASSERT_EQ(shown.size(), 5); // Open and Cancel
    // Chinese words only: no English left ("Look in:", "File name:", "Open").
    for (const QString& text : shown)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^[\\x{4e00}-\\x{9fff}]+[：:]?$")))) << text.toStdString();
}
