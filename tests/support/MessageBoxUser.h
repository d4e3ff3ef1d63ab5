#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Stands in for the user at message boxes, the program's own and the page's (its
// prompt boxes too): while it lives, every box it handles is recorded as it shows and
// then answered. It looks from a 10 ms tick, which runs inside whatever event loop is
// spinning, the box's own modal loop included.
//
//     MessageBoxUser user({MessageBoxUser::Cancel});  // the first box cancelled, later ones OK
//     CheckForUpdate(...);
//     EXPECT_EQ(user.boxes[0].title, "软件需要更新");
class MessageBoxUser {
public:
    // Leave: the box is left to whatever the test expects to close it (the program's
    // end, say). Should it still be open after leaveLimitMs, it is closed and counted
    // in outlived, so such a test fails instead of hanging.
    enum Answer { Ok, Cancel, Leave };

    struct Box {
        std::string title;                   // UTF-8, as the program's own texts
        std::string text;                    // a prompt's: its label
        std::string value;                   // a prompt's: the text it showed in its field
        Qt::TextFormat format = Qt::AutoText; // how a box shows its text
        QStringList buttons;                 // their texts, in the box's order
        QList<QMessageBox::ButtonRole> roles; // in the same order
        bool modal = false;
        bool programs = false; // the program's own box (not one a page raised)
    };

    // The answers are used in turn; once they are used up every box gets OK.
    explicit MessageBoxUser(std::vector<Answer> answers = {});
    MessageBoxUser(const MessageBoxUser&) = delete;
    MessageBoxUser& operator=(const MessageBoxUser&) = delete;

    // Which boxes this user handles (all when empty); the others are left alone.
    std::function<bool(const Box&)> handles;
    // Runs as each handled box is seen, before it is answered; it may run events.
    std::function<void(const Box&)> onBox;
    // Typed into a prompt's field before it is answered OK; unset, its text stays.
    std::optional<QString> typed;

    // The boxes handled so far, in order.
    std::vector<Box> boxes;
    // Left boxes that had to be closed at leaveLimitMs.
    int outlived = 0;
    int leaveLimitMs = 60000;
    // Runs events until n boxes have been handled; false at the limit.
    bool WaitForBoxes(std::size_t n, int limitMs = 15000) const;

private:
    void Look();

    std::vector<Answer> answers_;
    std::size_t next_ = 0;
    QTimer poll_;
    QObject leaveLimits_; // the limits of left boxes end with this user
};
