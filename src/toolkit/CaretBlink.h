#pragma once

#include <QObject>
#include <QTimer>

// Stops the text caret blinking once the keyboard and mouse have been left alone for
// a while, as desktops commonly do; the caret stays drawn, and the next key press,
// click or wheel turn by the user makes it blink again. Every blink repaints the
// window: over a run of hours, in a window nobody types into, that is a steady cost
// for nothing. Input the program sends itself (clicks on the page) does not count.
class CaretBlinkLimit : public QObject {
public:
    static constexpr int DefaultBlinkForMs = 10000;

    explicit CaretBlinkLimit(int blinkForMs = DefaultBlinkForMs);
    // The caret blinks again as the desktop has it.
    ~CaretBlinkLimit() override;
    CaretBlinkLimit(const CaretBlinkLimit&) = delete;
    CaretBlinkLimit& operator=(const CaretBlinkLimit&) = delete;

    // Watches the application's input from now on (needs the application object).
    void Install();
    // Whether the caret blinks now.
    bool Blinking() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Wake();

    QTimer quiet_;
    int flashTimeMs_ = 0; // the desktop's blink period, given back on input
    bool installed_ = false;
};
