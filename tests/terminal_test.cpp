// What the program says on a terminal: its version and usage without a display, and
// a quiet start of the web engine.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {
struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, err;
};

// The program run in dir with user directories of its own and no display at all.
QProcessEnvironment NoDisplay(const QTemporaryDir& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    return env;
}

Outcome RunProgram(const QStringList& args)
{
    QTemporaryDir dir;
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.setProcessEnvironment(NoDisplay(dir));
    program.start(QStringLiteral(PICTREL_PROGRAM), args);
    Outcome o;
    if (!program.waitForFinished(120000))
        return o;
    o = {program.exitCode(), program.exitStatus(), QString::fromUtf8(program.readAllStandardOutput()),
         QString::fromUtf8(program.readAllStandardError())};
    // Nothing was started: no settings, no browser profile.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << args.join(' ').toStdString();
    return o;
}
} // namespace

TEST(CommandLine, VersionAndHelpAnswerWithoutADisplay)
{
    const Outcome version = RunProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.status, QProcess::NormalExit);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("Morvane Pictrel 1.2\n"));
    EXPECT_EQ(version.err, QString());

    for (const char* option : {"--help", "-h"}) {
        const Outcome help = RunProgram({QString::fromLatin1(option)});
        EXPECT_EQ(help.status, QProcess::NormalExit) << option;
        EXPECT_EQ(help.exitCode, 0) << option;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("用法：qorvix"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(QStringLiteral("cfg.ini"))) << help.out.toStdString();
        EXPECT_EQ(help.err, QString()) << option;
    }
}

TEST(CommandLine, AnythingElseShowsTheUsageOnErrorAndExitsWithTwo)
{
    const QString usage = RunProgram({QStringLiteral("--help")}).out;
    const QStringList cases[] = {
        {QStringLiteral("--verbose")},
        {QStringLiteral("-v")},
        {QStringLiteral("-platform"), QStringLiteral("offscreen")},
        {QStringLiteral("links.txt")},
        {QStringLiteral("--version"), QStringLiteral("--bogus")},
    };
    for (const QStringList& args : cases) {
        const Outcome o = RunProgram(args);
        const std::string name = args.join(' ').toStdString();
        EXPECT_EQ(o.status, QProcess::NormalExit) << name;
        EXPECT_EQ(o.exitCode, 2) << name;
        EXPECT_EQ(o.out, QString()) << name;
        EXPECT_TRUE(o.err.contains(args.last() == QLatin1String("offscreen") ? args.first() : args.last())) << o.err.toStdString();
        EXPECT_TRUE(o.err.endsWith(usage)) << o.err.toStdString();
    }
}

TEST(Terminal, TheEngineStartsQuietlyAndWarningsStillShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteHostsFile(dir.filePath(QStringLiteral("cfg.ini")), "127.0.0.1:9");
    QProcessEnvironment env = NoDisplay(dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A real warning that must still show: Qt's own about an unsafe runtime directory.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PICTREL_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(60000));
    // The browser profile is made after the program listens for the end request; it
    // closes its window only once the window (and with it the engine) is up.
    const QString profile = dir.filePath(QStringLiteral("data/Morvane/MorvanePictrel/browser"));
    ASSERT_TRUE(WaitUntil([&] { return QDir(profile).exists(); }, 60000));
    program.terminate();
    ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_FALSE(err.contains(QStringLiteral("Init Parameters"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("Sandboxing disabled"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("wrong permissions on runtime directory"))) << err.toStdString();
}
