/*
 * Turns a page point into a mouse press and release sent straight to the widget that takes the
 * view's input, so the page gets a real gesture instead of a script click.
 */
#include "browser/UserClick.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

bool SendUserClick(QWebEngineView* view, QPointF pagePoint)
{
    if (!view || !view->page())
        return false;
    QWidget* target = view->focusProxy();
    if (!target)
        return false;
    // Page points are CSS pixels and the widget counts view pixels: at zoom 1.5, x 100 lands at
    // 150.
    const double zoom = view->page()->zoomFactor();
    const QPoint inView(qRound(pagePoint.x() * zoom), qRound(pagePoint.y() * zoom));
    const QPointF local(target->mapFrom(view, inView));
    const QPointF global(target->mapToGlobal(local.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    return true;
}
