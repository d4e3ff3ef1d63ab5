#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "MainWindowRun.h"
#include "MessageBoxUser.h"
#include "TestSupport.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "base/ProfileFile.h"
#include "shell/Settings.h"
#include "base/EventPump.h"
#include "base/PercentCodec.h"
#include "base/TextCodec.h"

namespace {

// The main window with its real created handler, in a working directory of its own
// whose hosts point at a closed local port.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetQuitRequest();
        CreateGlobals();
        InitToolkitModule();
        G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
        WriteHostsFile(dir.filePath("cfg.ini"), "127.0.0.1:9");
    }
    void TearDown() override
    {
        ReleaseGlobals();
        ResetQuitRequest();
    }

    // Runs the window modally; inside, `whileShown` runs once the window is up.
    int Run(const std::function<void(QDialog*)>& whileShown)
    {
        const MainWindowRun run = RunMainWindow([&] { whileShown(static_cast<QDialog*>(G().MainDialog.GetHandle())); });
        EXPECT_TRUE(run.shown);
        return run.result;
    }

    std::string Saved(const char* key) { return ReadProfileString(G().ConfigPath, "peiz", key); }

    QTemporaryDir dir;
};

void Press(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

TEST_F(MainWindowTest, FirstStartShowsEmptyFieldsAndTheLogInHint)
{
    std::string log, myLink, message, title;
    bool hasIcon = false;
    Run([&](QDialog* dialog) {
        ASSERT_NE(dialog, nullptr);
        title = FromQt(dialog->windowTitle());
        hasIcon = !dialog->windowIcon().isNull();
        // The hint follows the version check, which speaks once the window is up.
        EXPECT_TRUE(WaitUntil([] { return G().LogEdit.Text().find("使用前请先登录淘宝") != std::string::npos; }, 60000));
        log = G().LogEdit.Text();
        myLink = G().MyLinkEdit.Text();
        message = G().MessageEdit.Text();
    });
    EXPECT_EQ(title, "Morvane Pictrel 1.2");
    EXPECT_TRUE(hasIcon);
    EXPECT_EQ(myLink, "");
    EXPECT_EQ(message, "");
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(log.ends_with("  使用前请先登录淘宝\r\n")) << log;
}

TEST_F(MainWindowTest, FieldsRestoredAndAllFiveKeysWrittenOnClose)
{
    WriteSetting("my_line", "https://item.example/mine?id=7");
    WriteSetting("liuy", "  此图为本店原创  ");
    std::string myLink, message;
    bool survivedKeys = false;
    const int result = Run([&](QDialog* dialog) {
        // The image sets are saved once the restore has handed them over.
        ASSERT_TRUE(WaitUntil(RestoreFinished));
        myLink = G().MyLinkEdit.Text();
        message = G().MessageEdit.Text();
        // Enter and Escape, in an edit and on the window itself, never close it.
        for (QWidget* target : {static_cast<QWidget*>(G().MyLinkEdit.GetHandle()), static_cast<QWidget*>(dialog)})
            for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                Press(target, key);
        ProcessEvents();
        survivedKeys = dialog->isVisible();
        G().MessageEdit.Text("新留言");
        // Until the start-up restore has handed over the image sets, a close keeps their
        // keys as the file has them (here: none).
        EXPECT_TRUE(WaitUntil(RestoreFinished));
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(survivedKeys);
    EXPECT_EQ(myLink, "https://item.example/mine?id=7");
    EXPECT_EQ(message, "  此图为本店原创  "); // saved blanks come back
    EXPECT_EQ(Saved("my_line"), "https://item.example/mine?id=7");
    EXPECT_EQ(Saved("liuy"), "新留言");
    const QByteArray file = ReadFileBytes(dir.filePath("cfg.ini"));
    for (const char* key : {"\r\nmy_line=", "\r\nliuy=", "\r\nts_img=\r\n", "\r\ntt=%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A\r\n",
                            "\r\nother=%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A\r\n"})
        EXPECT_TRUE(file.contains(key)) << key;
    EXPECT_TRUE(QuitRequested());
}

TEST_F(MainWindowTest, AUnicodeFileFromWindowsIsReadAndStaysUnicode)
{
    const QString cfg = dir.filePath("cfg.ini");
    WriteFileBytes(cfg, Utf16Bytes(u"\uFEFF[hosts]\r\nservice=127.0.0.1:9\r\nupdate=127.0.0.1:9\r\n[peiz]\r\n"
                                   u"my_line=https://item.example/mine?id=7\r\nliuy=盗图 €\r\n"));
    std::string myLink, message;
    const int result = Run([&](QDialog*) {
        ASSERT_TRUE(WaitUntil(RestoreFinished)); // the image sets are saved once they are handed over
        myLink = G().MyLinkEdit.Text();
        message = G().MessageEdit.Text();
        G().MessageEdit.Text("新留言 €");
        EXPECT_TRUE(WaitUntil(RestoreFinished));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(myLink, "https://item.example/mine?id=7");
    EXPECT_EQ(message, "盗图 €");
    EXPECT_EQ(ReadFileBytes(cfg), Utf16Bytes(u"\uFEFF[hosts]\r\nservice=127.0.0.1:9\r\nupdate=127.0.0.1:9\r\n[peiz]\r\n"
                                             u"my_line=https://item.example/mine?id=7\r\nliuy=新留言 €\r\nts_img=\r\n"
                                             u"tt=%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A\r\nother=%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A\r\n"));
}

TEST_F(MainWindowTest, CloseHandlerLogsSavedAndHelpShowsItsText)
{
    MessageBoxUser user;
    std::string logAfterClose;
    Run([&](QDialog*) {
        static_cast<QPushButton*>(G().HelpButton.GetHandle())->click();
        // The close handler writes its line before the window goes.
        G().MainDialog.SetCloseHandler([&logAfterClose] {
            const int r = OnMainWindowClose();
            logAfterClose = G().LogEdit.Text();
            return r;
        });
    });
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].title, "使用教程");
    // The original three lines first, then finding, re-checking and the case book.
    EXPECT_TRUE(QString::fromStdString(user.boxes[0].text)
                    .startsWith(QStringLiteral("1.使用前要先登录你的淘宝\n2.图片都不能超过5M，越小，上传越快，所有图片不能一样\n3.不懂别问我\n")));
    for (const char* topic : {"\n4.查找盗图：", "\n5.复查：", "\n6.案件："})
        EXPECT_NE(user.boxes[0].text.find(topic), std::string::npos) << topic;
    EXPECT_TRUE(logAfterClose.ends_with("----保存完毕\r\n")) << logAfterClose;
}

// The real program in a working directory of its own, ended as a session ends it.
class Program : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Cfg() const { return dir.filePath(QStringLiteral("cfg.ini")); }

    // Starts the program, sends it SIGTERM once its window is being built and waits for its end.
    void StartAndEnd()
    {
        program.setWorkingDirectory(dir.path());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PICTREL_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        // The program listens for end requests before it makes its browser profile,
        // and makes that profile while it builds its window.
        ASSERT_TRUE(WaitUntil([&] { return QDir(dir.filePath(QStringLiteral("data/Morvane/MorvanePictrel/browser"))).exists(); },
                              120000));
        program.terminate(); // a session ending: the window closes as with its close box
        ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    QTemporaryDir dir;
    QProcess program;
};

// Hosts on a closed local port, so nothing leaves the machine.
const QByteArray ClosedHosts = "[hosts]\r\nservice=127.0.0.1:9\r\nupdate=127.0.0.1:9\r\n";

TEST_F(Program, ExitsWithZeroAndSavesWhenAskedToEnd)
{
    WriteHostsFile(Cfg(), "127.0.0.1:9");
    StartAndEnd();
    const QByteArray file = ReadFileBytes(Cfg());
    for (const char* key : {"my_line=", "liuy="})
        EXPECT_TRUE(file.contains(key)) << key << "\n" << file.constData();
    // The image keys follow the restore: written when it had handed the (empty) sets
    // over before the end, otherwise left as the file had them (absent). Never half.
    const int imageKeys = int(file.contains("\r\nts_img=\r\n")) + int(file.contains("\r\ntt=")) +
                          int(file.contains("\r\nother="));
    EXPECT_TRUE(imageKeys == 0 || imageKeys == 3) << file.constData();
}

TEST_F(Program, EndingBeforeTheImageListsArriveKeepsThem)
{
    // Lists of 8 MB take the start-up restore a while to read; the end comes meanwhile.
    const std::string path(8 * 1024 * 1024 / 5, 'p');
    std::string list;
    for (char slot = '1'; slot <= '5'; ++slot)
        list += "/gone/" + std::string(1, slot) + path.substr(0, path.size() / 3) + ".jpg\r\n";
    const QByteArray lists = QByteArray::fromStdString(EncodeSettingValue(list));
    const QByteArray before = ClosedHosts + "[peiz]\r\nmy_line=https://item.example/mine?id=7\r\nliuy=" +
                              ToGb18030("此图为本店原创") + "\r\nts_img=/gone/" + QByteArray(8 * 1024 * 1024, 'c') + ".jpg\r\n"
                                            "tt=" + lists + "\r\nother=" + lists + "\r\n";
    WriteFileBytes(Cfg(), before);
    StartAndEnd();
    // Saved as read: what the program saves of these keys is what the file had.
    const QByteArray after = ReadFileBytes(Cfg());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << after.left(200).constData();
}

TEST_F(MainWindowTest, SettingsPathThatIsAPipeIsLeftAloneAndSaidSo)
{
    // A pipe nobody writes to would hold every open of it for ever.
    const QString cfg = dir.filePath("cfg.ini");
    QFile::remove(cfg);
    ASSERT_EQ(::mkfifo(cfg.toLocal8Bit().constData(), 0600), 0);
    std::string logWhileShown, logAfterClose;
    const int result = Run([&](QDialog*) {
        logWhileShown = G().LogEdit.Text();
        G().MyLinkEdit.Text("typed");
        G().MainDialog.SetCloseHandler([&logAfterClose] {
            const int r = OnMainWindowClose();
            logAfterClose = G().LogEdit.Text();
            return r;
        });
    });
    EXPECT_EQ(result, 0);
    EXPECT_NE(logWhileShown.find("  cfg.ini 是管道，不是普通文件，本次使用默认设置\r\n"), std::string::npos) << logWhileShown;
    EXPECT_NE(logAfterClose.find("----设置没有保存：cfg.ini 是管道，不是普通文件\r\n"), std::string::npos) << logAfterClose;
    struct stat info = {};
    ASSERT_EQ(::lstat(cfg.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
