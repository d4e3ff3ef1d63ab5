#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLabel>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

#include "TestSupport.h"
#include "resources/DialogTemplates.h"
#include "toolkit/CaretBlink.h"
#include "toolkit/EditBox.h"
#include "base/EventPump.h"
#include "toolkit/HandleMap.h"
#include "toolkit/IntervalTimer.h"
#include "toolkit/LinkLabel.h"
#include "toolkit/PushButton.h"

TEST(HandleMap, InsertFindRemoveAgainstAReferenceMap)
{
    HandleMap map;
    EXPECT_EQ(map.Find(5), 0u); // never written
    EXPECT_FALSE(map.Remove(5));
    EXPECT_FALSE(map.Insert(0, 1)); // key 0 refused everywhere
    EXPECT_EQ(map.Find(0), 0u);
    EXPECT_FALSE(map.Remove(0));

    // Many entries force growth past the default capacity; removals in between must
    // not hide entries further along their probe chains.
    std::map<HandleMap::Key, HandleMap::Value> reference;
    for (HandleMap::Key k = 1; k <= 5000; ++k) {
        const HandleMap::Key key = k * 16; // aligned like pointers
        ASSERT_TRUE(map.Insert(key, k));
        reference[key] = k;
        if (k % 3 == 0) {
            ASSERT_TRUE(map.Remove((k - 1) * 16));
            reference.erase((k - 1) * 16);
        }
    }
    EXPECT_GT(map.Capacity(), HandleMap::DefaultCapacity);
    EXPECT_EQ(map.Count(), reference.size());
    for (HandleMap::Key k = 1; k <= 5000; ++k) {
        const auto it = reference.find(k * 16);
        EXPECT_EQ(map.Find(k * 16), it == reference.end() ? 0u : it->second) << k;
    }
}

TEST(HandleMap, DuplicateKeysActOnTheFirstEntry)
{
    HandleMap map;
    map.Insert(42, 1);
    map.Insert(42, 2);
    EXPECT_EQ(map.Find(42), 1u);
    EXPECT_TRUE(map.Remove(42));
    EXPECT_EQ(map.Find(42), 2u);
    EXPECT_TRUE(map.Remove(42));
    EXPECT_EQ(map.Find(42), 0u);
}

TEST(IntervalTimer, StateTableWithRealTicks)
{
    IntervalTimer timer;
    int ticks = 0;
    auto count = [&ticks] { ++ticks; };

    EXPECT_FALSE(timer.SetInterval(0)); // dormant: nothing to stop
    EXPECT_FALSE(timer.Stop());
    EXPECT_FALSE(timer.Start(0, count)); // keeps the callback, starts nothing
    EXPECT_EQ(timer.TimerId(), 0u);
    EXPECT_TRUE(timer.HasCallback());
    ASSERT_TRUE(LetTimerTick(1));
    EXPECT_EQ(ticks, 0);

    EXPECT_TRUE(timer.SetInterval(5)); // arms with the stored callback
    const unsigned id = timer.TimerId();
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }, 60000)); // ticks arrive inside a nested loop

    EXPECT_FALSE(timer.Start(7, [] {})); // armed: refused, nothing changes
    EXPECT_EQ(timer.GetInterval(), 5);
    EXPECT_TRUE(timer.SetInterval(8)); // re-armed under the same id
    EXPECT_EQ(timer.TimerId(), id);
    EXPECT_EQ(timer.GetInterval(), 8);

    EXPECT_TRUE(timer.SetInterval(0)); // dormant, callback kept
    EXPECT_EQ(timer.TimerId(), 0u);
    const int dormant = ticks;
    ASSERT_TRUE(LetTimerTick(8));
    EXPECT_EQ(ticks, dormant);
    EXPECT_TRUE(timer.HasCallback());

    EXPECT_TRUE(timer.SetInterval(1));
    EXPECT_TRUE(timer.Stop()); // forgets everything
    EXPECT_FALSE(timer.HasCallback());
    EXPECT_EQ(timer.GetInterval(), 0);
    // Armed again, it has nothing to call: the old callback never runs.
    const int stopped = ticks;
    timer.SetInterval(1);
    ASSERT_TRUE(LetTimerTick(1));
    EXPECT_EQ(ticks, stopped);
    timer.Stop();
}

TEST(IntervalTimer, CallbackThatDisarmsItselfRunsOncePerArming)
{
    IntervalTimer timer;
    int ticks = 0;
    timer.Start(0, [&] {
        timer.SetInterval(0);
        ++ticks;
    });
    for (int arming = 1; arming <= 2; ++arming) {
        timer.SetInterval(1);
        ASSERT_TRUE(WaitUntil([&] { return ticks >= arming; }));
        ASSERT_TRUE(LetTimerTick(1));
        EXPECT_EQ(ticks, arming);
        EXPECT_EQ(timer.TimerId(), 0u);
    }
}

TEST(CaretBlinkLimit, StopsWhenInputRestsAndOnlyTheUsersInputRestartsIt)
{
    QLineEdit edit;
    edit.show();
    edit.setFocus();
    const int desktop = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(desktop, 0);
    {
        CaretBlinkLimit limit(50);
        limit.Install();
        EXPECT_TRUE(limit.Blinking());
        ASSERT_TRUE(WaitUntil([&] { return !limit.Blinking(); }));

        // A click the program sends itself (as it does on the page) is nobody's input.
        const QPointF spot(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, spot, edit.mapToGlobal(spot), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&edit, &press);
        ProcessEvents();
        EXPECT_FALSE(limit.Blinking());

        QTest::keyClick(&edit, Qt::Key_A);
        EXPECT_TRUE(limit.Blinking());
        EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), desktop);
        ASSERT_TRUE(WaitUntil([&] { return !limit.Blinking(); }));
        QTest::mouseClick(&edit, Qt::LeftButton);
        EXPECT_TRUE(limit.Blinking());
        ASSERT_TRUE(WaitUntil([&] { return !limit.Blinking(); }));
    }
    // Given back as the desktop has it when the limit goes.
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), desktop);
}

class TemplateDialog : public ::testing::Test {
protected:
    void SetUp() override { dialog = BuildDialogFromTemplate(MainDialogTemplateId, nullptr); }
    void TearDown() override { delete dialog; }
    QDialog* dialog = nullptr;
};

TEST_F(TemplateDialog, ControlsCarryIdsPlacesAndAccessibleNames)
{
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(BuildDialogFromTemplate(1234, nullptr), nullptr);
    EXPECT_EQ(dialog->size(), QSize(816, 518));
    struct Expect {
        int id;
        QRect rect;
        const char* name;
    } expected[] = {
        {1009, {5, 34, 306, 112}, "待投诉链接[每行一个]："},
        {1008, {68, 163, 243, 24}, "我的链接："},
        {1014, {68, 361, 243, 24}, "留言："},
        {1005, {5, 400, 243, 107}, "活动日志"},
        {1001, {252, 400, 60, 36}, "开始工作"},
        {1015, {252, 439, 60, 36}, "停止"},
        {1004, {252, 483, 60, 24}, "使用帮助"},
        {1002, {261, 10, 62, 13}, "登录淘宝："},
        {1016, {191, 10, 69, 13}, "重试未成功"},
        {1017, {137, 10, 53, 13}, "查找盗图"},
    };
    for (const Expect& e : expected) {
        QWidget* w = WindowBase::FindDialogItem(dialog, e.id);
        ASSERT_NE(w, nullptr) << e.id;
        EXPECT_EQ(w->geometry(), e.rect) << e.id;
        EXPECT_EQ(w->accessibleName(), QString::fromUtf8(e.name)) << e.id;
    }
    for (int id : {1001, 1004, 1015})
        EXPECT_FALSE(static_cast<QPushButton*>(WindowBase::FindDialogItem(dialog, id))->autoDefault());
}

TEST_F(TemplateDialog, BindingRulesAndNotifications)
{
    EditBox edit;
    EXPECT_FALSE(edit.Bind(dialog, 4242)); // no such control
    EXPECT_EQ(edit.GetHandle(), nullptr);
    ASSERT_TRUE(edit.Bind(dialog, 1005));
    EXPECT_FALSE(edit.Bind(dialog, 1009)); // already attached
    EXPECT_EQ(WindowBase::FromWindow(edit.GetHandle()), &edit);

    // Append goes to the end whatever the caret, and multi-line texts use CR LF.
    edit.Text("line 1\r\nline 2");
    auto* plain = static_cast<QPlainTextEdit*>(edit.GetHandle());
    QTextCursor c = plain->textCursor();
    c.setPosition(2);
    c.setPosition(4, QTextCursor::KeepAnchor);
    plain->setTextCursor(c);
    edit.Append("end\r\n");
    EXPECT_EQ(edit.Text(), "line 1\r\nline 2end\r\n");
    EXPECT_EQ(plain->palette().color(QPalette::Base), QColor(Qt::white));

    PushButton button;
    int clicks = 0;
    ASSERT_TRUE(button.Bind(dialog, 1001));
    static_cast<QPushButton*>(button.GetHandle())->click(); // no handler yet: nothing
    button.SetClickHandler([&] { ++clicks; });
    static_cast<QPushButton*>(button.GetHandle())->click();
    EXPECT_EQ(clicks, 1);

    LinkLabel link;
    int index = -1;
    ASSERT_TRUE(link.Bind(dialog, 1003));
    link.SetClickHandler([&](int i) { index = i; });
    auto* label = static_cast<QLabel*>(link.GetHandle());
    EXPECT_EQ(label->textInteractionFlags(), Qt::LinksAccessibleByMouse); // Enter never activates it
    emit label->linkActivated(QStringLiteral("#0"));
    EXPECT_EQ(index, 0);

    // When the widget goes, the object lets go and its registry entry with it.
    QWidget* w = edit.GetHandle();
    delete w;
    EXPECT_EQ(edit.GetHandle(), nullptr);
    EXPECT_EQ(WindowBase::FromWindow(w), nullptr);
    edit.Detach(); // a second detach does nothing
}
