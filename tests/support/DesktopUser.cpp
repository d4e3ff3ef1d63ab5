#include "DesktopUser.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

namespace {

QString Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

bool DesktopUser::Run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        problem = QStringLiteral("xdotool %1: %2 %3")
                      .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                           QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

bool DesktopUser::ClickAt(QPoint global)
{
    return Run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool DesktopUser::Click(const QWidget* widget, QPoint at)
{
    if (at == QPoint(-1, -1))
        at = widget->rect().center();
    return ClickAt(widget->mapToGlobal(at));
}

namespace {
// The height of the title bar the window manager put above the widget's window; 0 when none.
int TitleBar(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const int title = window->geometry().top() - window->frameGeometry().top();
    return title > 4 ? title : 0;
}
} // namespace

bool DesktopUser::ClickCloseBox(const QWidget* widget)
{
    // The title bar's last button is the close box, about a title bar's height wide, at
    // the frame's right end.
    const int title = TitleBar(widget);
    if (!title) {
        problem = QStringLiteral("the window has no title bar");
        return false;
    }
    const QRect frame = widget->window()->frameGeometry();
    return ClickAt(QPoint(frame.right() - title / 2, frame.top() + title / 2));
}

bool DesktopUser::Drag(QPoint from, QPoint to)
{
    const auto x = [](QPoint p) { return QString::number(p.x()); };
    const auto y = [](QPoint p) { return QString::number(p.y()); };
    // Through a point between, at a hand's pace, so the window manager sees the drag
    // begin and go on before the button is let go.
    const QPoint between = from + (to - from) / 2;
    const QString pause = QStringLiteral("0.1");
    return Run({QStringLiteral("mousemove"), QStringLiteral("--sync"), x(from), y(from), QStringLiteral("mousedown"),
                QStringLiteral("1"), QStringLiteral("sleep"), pause, QStringLiteral("mousemove"), QStringLiteral("--sync"),
                x(between), y(between), QStringLiteral("sleep"), pause, QStringLiteral("mousemove"),
                QStringLiteral("--sync"), x(to), y(to), QStringLiteral("sleep"), pause, QStringLiteral("mouseup"),
                QStringLiteral("1")});
}

bool DesktopUser::DragTitleBar(const QWidget* widget, QPoint by)
{
    const int title = TitleBar(widget);
    if (!title) {
        problem = QStringLiteral("the window has no title bar");
        return false;
    }
    const QRect frame = widget->window()->frameGeometry();
    const QPoint grip(frame.left() + frame.width() / 3, frame.top() + title / 2); // on the title, clear of the buttons
    return Drag(grip, grip + by);
}

bool DesktopUser::DragCorner(const QWidget* widget, QPoint by)
{
    const QRect frame = widget->window()->frameGeometry();
    const QPoint grip(frame.right() - 2, frame.bottom() - 1);
    return Drag(grip, grip + by);
}

bool DesktopUser::Type(const QString& text)
{
    return Run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--"), text});
}

bool DesktopUser::Commit(const QString& text)
{
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) {
        problem = QStringLiteral("nothing has the keyboard");
        return false;
    }
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(focus, &event);
    return true;
}

bool DesktopUser::Keys(const QString& keys)
{
    return Run({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

quint64 DesktopUser::ActiveWindow()
{
    return Output(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULongLong();
}

quint64 DesktopUser::TopWindow()
{
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x..., 0x...", bottom to top.
    const QString list = Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const QRegularExpressionMatch last =
        QRegularExpression(QStringLiteral("(0x[0-9a-fA-F]+)\\s*$")).match(list.trimmed());
    return last.hasMatch() ? last.captured(1).toULongLong(nullptr, 16) : 0;
}

quint64 DesktopUser::WindowOf(const QWidget* widget)
{
    const QWindow* handle = widget->window()->windowHandle();
    return handle ? quint64(handle->winId()) : 0;
}
