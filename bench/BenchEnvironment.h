#pragma once

#include <QCoreApplication>
#include <QtGlobal>
#include <unistd.h>

// Benchmarks run the real browser offscreen unless a display is asked for; Chromium
// refuses its sandbox as root, so only then is it switched off. Call before the
// application object exists.
inline void PrepareBenchEnvironment()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
