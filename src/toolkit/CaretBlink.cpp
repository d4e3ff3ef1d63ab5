#include "toolkit/CaretBlink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CaretBlinkLimit::CaretBlinkLimit(int blinkForMs)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(blinkForMs);
    connect(&quiet_, &QTimer::timeout, this, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
}

CaretBlinkLimit::~CaretBlinkLimit()
{
    if (!installed_)
        return;
    qApp->removeEventFilter(this);
    QGuiApplication::styleHints()->setCursorFlashTime(flashTimeMs_);
}

void CaretBlinkLimit::Install()
{
    if (installed_ || !qApp)
        return;
    flashTimeMs_ = QGuiApplication::styleHints()->cursorFlashTime();
    // A desktop whose caret does not blink leaves nothing to stop.
    if (flashTimeMs_ <= 0)
        return;
    installed_ = true;
    qApp->installEventFilter(this);
    quiet_.start();
}

bool CaretBlinkLimit::Blinking() const
{
    return QGuiApplication::styleHints()->cursorFlashTime() > 0;
}

bool CaretBlinkLimit::eventFilter(QObject* watched, QEvent* event)
{
    // Only what comes from the window system is the user's; every event of the
    // program passes here, so the test is kept to the type first.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        if (event->spontaneous())
            Wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkLimit::Wake()
{
    if (QGuiApplication::styleHints()->cursorFlashTime() != flashTimeMs_)
        QGuiApplication::styleHints()->setCursorFlashTime(flashTimeMs_);
    quiet_.start();
}
