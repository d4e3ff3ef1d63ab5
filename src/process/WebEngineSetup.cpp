#include "process/WebEngineSetup.h"

#include <QByteArray>
#include <QLocale>
#include <QLoggingCategory>
#include <QtGlobal>

namespace {
QtMessageHandler nextHandler = nullptr;

void DropEngineChatter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Said on every start as root, where the scripts switch the sandbox off.
    if (type == QtInfoMsg && message == QLatin1String("Sandboxing disabled by user."))
        return;
    if (nextHandler)
        nextHandler(type, context, message);
}
} // namespace

void PrepareWebEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.debug=false\n"
                                                    "qt.webenginecontext.info=false"));
    nextHandler = qInstallMessageHandler(DropEngineChatter);

    // A Chinese system locale reaches the engine by itself; any other would give
    // English error pages around a Chinese program, so it gets Qt's fallback too
    // (see InterfaceLocale). The engine reads this variable when its first page is made.
    if (QLocale::system().language() != QLocale::Chinese) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--lang=")) {
            flags += flags.isEmpty() ? "--lang=zh-CN" : " --lang=zh-CN";
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
        }
    }
}
