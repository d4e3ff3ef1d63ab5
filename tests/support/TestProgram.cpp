#include "TestProgram.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include "process/LocaleSetup.h"
#include "support/ScratchUserDirs.h"

int RunTestProgram(int argc, char** argv)
{
    UseUtf8CharacterType();
    UseScratchUserDirectories();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses its sandbox as root; only then is it switched off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
