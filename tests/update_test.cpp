#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MessageBoxUser.h"
#include "TestSupport.h"
#include "support/LocalHttpServer.h"
#include "net/HttpRequest.h"
#include "resources/DialogTemplates.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/TerminationRequests.h"
#include "base/ProfileFile.h"
#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "update/Signature.h"
#include "base/ProgramInfo.h"
#include "base/ProgramSettings.h"
#include "update/UpdateCheck.h"

namespace {
const QByteArray VersionPage = "/kelvane/pictrel/banner.htm";
const QByteArray ProgramPath = "/kelvane/pictrel/qorvix.exe";
const QByteArray SignaturePath = "/kelvane/pictrel/qorvix.exe.sig";
// How long a started program may take to show it ran, on a loaded machine.
constexpr int StartLimitMs = 30000;
// A whole check against the local host: page, prompt, downloads, swap.
constexpr int CheckLimitMs = 60000;

// An Ed25519 key pair made for the run: the update code is told to trust its public
// half, as a program built with it would.
class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(key_); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    QByteArray PublicKey() const
    {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_, raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(size));
    }
    QByteArray Sign(const QByteArray& data) const
    {
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(size));
    }

private:
    EVP_PKEY* key_;
};

QByteArray Script(const QString& markerFile, const char* word)
{
    return "#!/bin/sh\necho " + QByteArray(word) + " >> '" + markerFile.toUtf8() + "'\n";
}

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.Listen());
        ResetQuitRequest();
        savedDefaults = HttpDefaults();
        // Every failure here is a refusal or a closed connection, never a silence, so
        // the limits can be long enough for a machine whose cores are all busy.
        HttpDefaults().connectTimeoutMs = 20000;
        HttpDefaults().receiveTimeoutMs = 20000;
        CreateGlobals();
        InitToolkitModule();
        G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
        WriteProfileString(G().ConfigPath, "hosts", "update", server.Host());
        G().UpdateKey = key.PublicKey();

        ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
        program = dir.filePath("app/qorvix.exe");
        ranMarker = dir.filePath("ran");
        oldProgram = Script(ranMarker, "old");
        newProgram = Script(ranMarker, "new");
        WriteFileBytes(program, oldProgram);
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        G().ProgramPath = FromQt(program);
    }

    void TearDown() override
    {
        ReleaseGlobals();
        delete window;
        HttpDefaults() = savedDefaults;
        ResetQuitRequest();
    }

    // Just the log of the main window, for checks on their own. The window is shown,
    // as the check waits for that before it says anything.
    void BindLog()
    {
        window = BuildDialogFromTemplate(MainDialogTemplateId, nullptr);
        G().LogEdit.Bind(window, 1005);
        window->show();
    }

    // Runs a check against the test's update host until it is over (prompt answered,
    // update done or failed); returns the page it handed over.
    std::string Check()
    {
        std::string page;
        int handedOver = 0;
        const std::unique_ptr<UpdateCheck> check = CheckForUpdate(window, Source(), [&](const std::string& p) {
            page = p;
            ++handedOver;
        });
        EXPECT_TRUE(WaitUntil([&] { return check->Finished(); }, CheckLimitMs));
        EXPECT_EQ(handedOver, 1);
        return page;
    }

    void ServePage(const std::string& page) { server.Serve(VersionPage, LocalHttpServer::Response(200, ToGb18030(page))); }

    void ServeRelease(const QByteArray& file, const QByteArray& signature)
    {
        server.Serve(ProgramPath, LocalHttpServer::Response(200, file, "application/octet-stream"));
        server.Serve(SignaturePath, LocalHttpServer::Response(200, signature, "application/octet-stream"));
    }

    std::string Log() const { return G().LogEdit.Text(); }
    // Where the main window's check looks, from the settings file of the test.
    static UpdateSource Source()
    {
        const ProgramSettings settings(G().ConfigPath);
        return {settings.UpdateUrl(BannerPath), settings.UpdateUrl(ProgramFilePath), G().ProgramPath, G().UpdateKey};
    }
    bool Exists(const char* suffix) const { return QFileInfo::exists(program + suffix); }

    // The program under its own name is the old one and still runs.
    void ExpectOldProgramRunnable()
    {
        EXPECT_EQ(ReadFileBytes(program), oldProgram);
        EXPECT_FALSE(QFileInfo::exists(ranMarker)) << "the new program was started";
        EXPECT_EQ(QProcess::execute(program, {}), 0);
        EXPECT_EQ(ReadFileBytes(ranMarker), "old\n");
    }

    QTemporaryDir dir;
    LocalHttpServer server;
    SigningKey key;
    HttpOptions savedDefaults;
    QDialog* window = nullptr;
    QString program, ranMarker;
    QByteArray oldProgram, newProgram;
};
} // namespace

TEST_F(UpdateTest, CurrentVersionIsLoggedAndTheLeftoverRemoved)
{
    BindLog();
    const std::string page = "<html><p>新版功能：更稳定|</p><p>最新版本：1.2</p></html>";
    ServePage(page);
    WriteFileBytes(program + ".delete", "previous program");
    MessageBoxUser answerer;
    G().UpdatePageText = Check();
    EXPECT_EQ(Log(), "已经是最新版本 1.2\r\n");
    EXPECT_EQ(G().UpdatePageText, page);
    EXPECT_FALSE(Exists(".delete"));
    EXPECT_EQ(ReadFileBytes(program), oldProgram);
    EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(UpdateTest, PagesWithoutAVersionOrWithoutAReply)
{
    BindLog();
    struct Case {
        const char* name;
        std::function<void()> serve;
        std::string log;
    } cases[] = {
        {"no marker", [this] { ServePage("<html>维护中</html>"); }, ""},
        {"empty reply", [this] { server.Serve(VersionPage, LocalHttpServer::Response(404, "")); },
         "网络访问失败，无法检测新版本\r\n"},
        {"host down", [this] { server.StopListening(); }, "网络访问失败，无法检测新版本\r\n"},
    };
    for (const Case& c : cases) {
        G().LogEdit.Text("");
        c.serve();
        MessageBoxUser answerer;
        G().UpdatePageText = Check();
        EXPECT_EQ(Log(), c.log) << c.name;
        EXPECT_TRUE(answerer.boxes.empty()) << c.name;
    }
    EXPECT_EQ(G().UpdatePageText, "");
    EXPECT_EQ(ReadFileBytes(program), oldProgram);
}

TEST_F(UpdateTest, AnyOtherVersionIsOfferedAndCancelChangesNothing)
{
    BindLog();
    WriteFileBytes(program + ".delete", "previous program");
    ServeRelease(newProgram, key.Sign(newProgram));
    struct Case {
        std::string page;
        std::string prompt;
    } cases[] = {
        {"<p>新版功能：修正上传|</p><p>最新版本：1.3</p>",
         "当前版本：1.2\n最新版本：1.3\n点击确定后立即开始更新！\n\n功能：修正上传"},
        {"<p>最新版本：1.1</p>", "当前版本：1.2\n最新版本：1.1\n点击确定后立即开始更新！\n\n"},
        {"<p>最新版本： 1.2</p>", "当前版本：1.2\n最新版本： 1.2\n点击确定后立即开始更新！\n\n"},
    };
    for (const Case& c : cases) {
        server.requests.clear();
        ServePage(c.page);
        MessageBoxUser answerer({MessageBoxUser::Cancel});
        G().UpdatePageText = Check();
        ASSERT_EQ(answerer.boxes.size(), 1u) << c.page;
        EXPECT_EQ(answerer.boxes[0].title, "软件需要更新");
        EXPECT_EQ(answerer.boxes[0].text, c.prompt);
        EXPECT_EQ(server.requests.size(), 1u) << "only the version page is read";
    }
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Exists(".delete"));
    ExpectOldProgramRunnable();
}

TEST_F(UpdateTest, AcceptedVerifiedUpdateReplacesAndStartsTheNewProgram)
{
    BindLog();
    ServePage("<p>最新版本：1.3</p>");
    // The signature may come as raw bytes or as base64 text.
    for (const bool base64 : {false, true}) {
        SCOPED_TRACE(base64 ? "base64 signature" : "raw signature");
        WriteFileBytes(program, oldProgram);
        QFile::remove(ranMarker);
        ResetQuitRequest();
        const QByteArray signature = key.Sign(newProgram);
        ServeRelease(newProgram, base64 ? signature.toBase64() + "\n" : signature);
        MessageBoxUser answerer;
        G().UpdatePageText = Check();

        ASSERT_EQ(answerer.boxes.size(), 2u);
        EXPECT_EQ(answerer.boxes[1].title, "更新完成");
        EXPECT_EQ(answerer.boxes[1].text, "软件更新成功，即将运行新版本！");
        EXPECT_EQ(ReadFileBytes(program), newProgram);
        EXPECT_TRUE(QFileInfo(program).isExecutable());
        EXPECT_EQ(ReadFileBytes(program + ".delete"), oldProgram);
        EXPECT_FALSE(Exists(".new"));
        EXPECT_TRUE(WaitUntil([this] { return ReadFileBytes(ranMarker) == "new\n"; }, StartLimitMs));
        EXPECT_TRUE(QuitRequested());
    }
}

TEST_F(UpdateTest, EveryFailureKeepsTheOldProgramAndSaysWhy)
{
    BindLog();
    ServePage("<p>最新版本：1.3</p>");
    SigningKey otherKey;
    // Bigger than the file-size limit of the failed-write case.
    const QByteArray bigProgram = newProgram + "# " + QByteArray(8192, 'x') + "\n";
    const QByteArray unrunnable = "#!/nonexistent/interpreter\n";
    struct rlimit savedLimit {};
    getrlimit(RLIMIT_FSIZE, &savedLimit);

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    } cases[] = {
        {"host gone after the version page",
         [&] {
             ServeRelease(newProgram, key.Sign(newProgram));
             server.onRequest = [&](const QByteArray& path) {
                 if (path == VersionPage)
                     server.StopListening();
             };
         },
         "无法下载新版本"},
        {"empty download", [&] { ServeRelease("", key.Sign("")); }, "下载的新版本是空文件"},
        {"truncated download",
         [&] {
             ServeRelease(newProgram, key.Sign(newProgram));
             server.Serve(ProgramPath, "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + newProgram.left(10));
         },
         "无法下载新版本"},
        {"error page",
         [&] {
             ServeRelease(newProgram, key.Sign(newProgram));
             server.Serve(ProgramPath, LocalHttpServer::Response(404, "<html>页面不存在</html>"));
         },
         "无法下载新版本"},
        {"html page served as the program", [&] { ServeRelease("<html>维护中</html>", key.Sign(newProgram)); },
         "新版本未通过签名校验"},
        {"missing signature",
         [&] {
             ServeRelease(newProgram, "");
             server.Serve(SignaturePath, LocalHttpServer::Response(404, "<html>no</html>"));
         },
         "无法取得新版本的签名"},
        {"malformed signature", [&] { ServeRelease(newProgram, "not a signature"); }, "新版本的签名格式不对"},
        {"signature of other bytes", [&] { ServeRelease(newProgram, key.Sign(oldProgram)); }, "新版本未通过签名校验"},
        {"signed with another key", [&] { ServeRelease(newProgram, otherKey.Sign(newProgram)); }, "新版本未通过签名校验"},
        {"write fails part-way",
         [&] {
             ServeRelease(bigProgram, key.Sign(bigProgram));
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = savedLimit;
             limit.rlim_cur = 1024;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "无法写入新版本"},
        {"old program cannot be moved aside",
         [&] {
             ServeRelease(newProgram, key.Sign(newProgram));
             QDir(dir.path()).mkpath("app/qorvix.exe.delete/keep");
         },
         "无法移开当前程序文件"},
        {"new program cannot start", [&] { ServeRelease(unrunnable, key.Sign(unrunnable)); }, "无法启动新版本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G().LogEdit.Text("");
        QFile::remove(ranMarker);
        ResetQuitRequest();
        c.arrange();
        MessageBoxUser answerer;
        G().UpdatePageText = Check();
        setrlimit(RLIMIT_FSIZE, &savedLimit);

        ASSERT_GE(answerer.boxes.size(), 2u);
        const MessageBoxUser::Box& last = answerer.boxes.back();
        EXPECT_EQ(last.title, "更新失败");
        EXPECT_TRUE(last.text.starts_with("更新失败：" + c.reason)) << last.text;
        EXPECT_TRUE(Log().starts_with("更新失败：" + c.reason)) << Log();
        EXPECT_FALSE(QuitRequested());
        EXPECT_FALSE(Exists(".new"));
        EXPECT_EQ(QFileInfo(program + ".delete").isFile(), false);
        ExpectOldProgramRunnable();

        // Back to a working update host for the next case.
        QFile::remove(ranMarker);
        server.onRequest = nullptr;
        if (!server.Listen())
            FAIL() << "server";
        WriteProfileString(G().ConfigPath, "hosts", "update", server.Host());
        QDir(dir.filePath("app/qorvix.exe.delete")).removeRecursively();
    }
}

// Watching the program's folder through a whole update: its name is never moved away
// or deleted, only replaced, and the old program is the same file under ".delete".
TEST_F(UpdateTest, TheProgramsNameIsReplacedInOneStep)
{
    BindLog();
    ServePage("<p>最新版本：1.3</p>");
    ServeRelease(newProgram, key.Sign(newProgram));
    struct stat before {};
    ASSERT_EQ(::stat(program.toUtf8().constData(), &before), 0);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.filePath("app").toUtf8().constData(), IN_MOVED_FROM | IN_DELETE), 0);

    MessageBoxUser answerer;
    G().UpdatePageText = Check();

    std::vector<std::string> gone; // names moved away or deleted, in order
    alignas(inotify_event) char events[64 * 1024];
    for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            gone.emplace_back(event->len ? event->name : "");
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(gone, std::vector<std::string>{"qorvix.exe.new"}) << "only the new file leaves its name, by the rename";
    EXPECT_EQ(ReadFileBytes(program), newProgram);
    struct stat kept {};
    ASSERT_EQ(::stat((program + ".delete").toUtf8().constData(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino);
    EXPECT_TRUE(WaitUntil([this] { return ReadFileBytes(ranMarker) == "new\n"; }, StartLimitMs));
}

// A ".new" name beside the program, planted or left by an update that died: a link is
// refused and never followed, a leftover file is replaced.
TEST_F(UpdateTest, WhateverLiesAtTheNewProgramsName)
{
    BindLog();
    ServePage("<p>最新版本：1.3</p>");
    ServeRelease(newProgram, key.Sign(newProgram));
    const QString planted = program + ".new";
    const QString victim = dir.filePath("victim");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool updates;
    } cases[] = {
        {"link to a file elsewhere",
         [&] {
             WriteFileBytes(victim, "victim");
             QFile::link(victim, planted);
         },
         false},
        {"link to nothing yet", [&] { QFile::link(victim, planted); }, false},
        {"file of an update that died", [&] { WriteFileBytes(planted, "half a prog"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G().LogEdit.Text("");
        WriteFileBytes(program, oldProgram);
        QFile::remove(ranMarker);
        QFile::remove(victim);
        ResetQuitRequest();
        c.arrange();
        const QByteArray victimBefore = ReadFileBytes(victim);
        MessageBoxUser answerer;
        G().UpdatePageText = Check();

        EXPECT_EQ(QuitRequested(), c.updates);
        if (c.updates) {
            EXPECT_EQ(ReadFileBytes(program), newProgram);
            EXPECT_FALSE(QFileInfo::exists(planted));
            EXPECT_TRUE(WaitUntil([this] { return ReadFileBytes(ranMarker) == "new\n"; }, StartLimitMs));
            continue;
        }
        EXPECT_TRUE(Log().starts_with("更新失败：无法写入新版本")) << Log();
        EXPECT_EQ(ReadFileBytes(victim), victimBefore);
        EXPECT_EQ(QFileInfo::exists(victim), !victimBefore.isNull()) << "nothing made where the link points";
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        EXPECT_FALSE(Exists(".delete"));
        ExpectOldProgramRunnable();
        QFile::remove(planted);
    }
}

// The new program cannot start and the old one cannot be put back (its ".delete" name
// was taken away meanwhile): the log and the box say so.
TEST_F(UpdateTest, AFailedRollbackIsReported)
{
    BindLog();
    ServePage("<p>最新版本：1.3</p>");
    const QByteArray unrunnable = "#!/nonexistent/interpreter\n";
    ServeRelease(unrunnable, key.Sign(unrunnable));
    MessageBoxUser answerer;
    answerer.onBox = [this](const MessageBoxUser::Box& box) {
        if (box.title == "更新完成")
            QFile::remove(program + ".delete");
    };
    G().UpdatePageText = Check();

    ASSERT_EQ(answerer.boxes.size(), 3u);
    EXPECT_EQ(answerer.boxes[2].title, "更新失败");
    EXPECT_NE(answerer.boxes[2].text.find("回滚失败"), std::string::npos) << answerer.boxes[2].text;
    const std::string log = Log();
    EXPECT_TRUE(log.starts_with("更新失败：无法启动新版本\r\n更新回滚失败：")) << log;
    EXPECT_NE(log.find(FromQt(program) + ".delete"), std::string::npos) << log;
    EXPECT_FALSE(QuitRequested());
    EXPECT_EQ(ReadFileBytes(program), unrunnable) << "the program's name is never left empty";
}

// Only the maker's key, built in, is trusted: a key planted in the settings file (as a
// downloaded folder or a pasted message could) does not make its owner's release run.
TEST_F(UpdateTest, OnlyTheBuiltInKeyIsTrusted)
{
    BindLog();
    G().UpdateKey = BuiltInUpdateKey();
    // The key this tree was configured with, whatever it is: release builds carry the maker's.
    EXPECT_EQ(BuiltInUpdateKey().toBase64(), PICTREL_CONFIGURED_UPDATE_KEY);
    ServePage("<p>最新版本：1.3</p>");
    ServeRelease(newProgram, key.Sign(newProgram));
    for (const QByteArray& planted : {key.PublicKey().toBase64(), key.PublicKey().toHex()}) {
        SCOPED_TRACE(planted.toStdString());
        G().LogEdit.Text("");
        QFile::remove(ranMarker);
        WriteProfileString(G().ConfigPath, "hosts", "update_key", planted.toStdString());
        MessageBoxUser answerer;
        G().UpdatePageText = Check();
        ASSERT_EQ(answerer.boxes.size(), 2u);
        EXPECT_EQ(answerer.boxes[1].title, "更新失败");
        EXPECT_TRUE(Log().starts_with("更新失败：新版本未通过签名校验")) << Log();
        EXPECT_FALSE(QuitRequested());
        ExpectOldProgramRunnable();
    }
}

// The main window shows first; the prompt comes after it, and an accepted update ends
// the window and starts the new program, which finds the user's inputs in cfg.ini as a
// close would have saved them.
TEST_F(UpdateTest, AnAcceptedUpdateComesAfterTheWindowShowsSavesTheInputsAndEndsIt)
{
    ServePage("<p>最新版本：1.3</p>");
    // The new program keeps the settings file as it found it at its start.
    const QString seen = dir.filePath("seen.ini");
    const QByteArray starter = "#!/bin/sh\ncp '" + dir.filePath("cfg.ini").toUtf8() + "' '" + seen.toUtf8() + "'\n" +
                               newProgram.mid(newProgram.indexOf('\n') + 1);
    ServeRelease(starter, key.Sign(starter));
    const std::string complaint = FromQt(dir.filePath("投诉 图.jpg"));
    const UserInputs typed{"https://item.example.com/mine.htm?id=5", "原创图片", complaint,
                           {complaint, "", "", "", ""}, {"", complaint, "", "", ""}};
    std::vector<std::string> events;
    SetLogSink([&events](const std::string& line) { events.push_back(line); });
    MessageBoxUser answerer;
    answerer.onBox = [&](const MessageBoxUser::Box& box) {
        QWidget* w = G().MainDialog.GetHandle();
        events.push_back(box.title + (w && w->isVisible() ? " over the window" : " without the window"));
        if (box.title != "软件需要更新")
            return;
        // Typed and chosen while the prompt shows; the restore of the empty file is long over.
        ASSERT_TRUE(WaitUntil(RestoreFinished));
        Globals& g = G();
        g.MyLinkEdit.Text(typed.myLink);
        g.MessageEdit.Text(typed.message);
        g.Images.ComplaintImagePath = typed.complaintImage;
        g.Images.SetImagePaths = typed.setImages;
        g.Images.OtherProofPaths = typed.otherProofs;
    };
    const int result = G().MainDialog.RunFromTemplate(nullptr, MainDialogTemplateId, OnMainWindowCreated);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"  使用前请先登录淘宝", "软件需要更新 over the window", "----保存完毕",
                                                "更新完成 over the window"}));
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(ReadFileBytes(program), starter);
    ASSERT_TRUE(WaitUntil([this] { return ReadFileBytes(ranMarker) == "new\n"; }, StartLimitMs));
    const UserInputs saved = ProgramSettings(FromQt(seen)).ReadInputs();
    EXPECT_EQ(saved.myLink, typed.myLink);
    EXPECT_EQ(saved.message, typed.message);
    EXPECT_EQ(saved.complaintImage, typed.complaintImage);
    EXPECT_EQ(saved.setImages, typed.setImages);
    EXPECT_EQ(saved.otherProofs, typed.otherProofs);
}

// An end request while the agreed update downloads: the window saves and ends, the
// download stops, and the program file is left as it was (no box, nothing started).
TEST_F(UpdateTest, AnEndRequestDuringTheDownloadInstallsNothing)
{
    WatchTerminationRequests(); // the program's own handling of SIGTERM, in this process
    ServePage("<p>最新版本：1.3</p>");
    server.Hang(ProgramPath);
    server.onRequest = [](const QByteArray& path) {
        if (path == ProgramPath)
            ::kill(::getpid(), SIGTERM);
    };
    MessageBoxUser answerer;
    const int result = G().MainDialog.RunFromTemplate(nullptr, MainDialogTemplateId, OnMainWindowCreated);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].title, "软件需要更新");
    EXPECT_TRUE(QuitRequested());
    EXPECT_FALSE(Exists(".new"));
    EXPECT_FALSE(Exists(".delete"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("cfg.ini")));
    EXPECT_TRUE(ReadFileBytes(dir.filePath("cfg.ini")).contains("\r\nmy_line=")) << "saved on the way out";
    ExpectOldProgramRunnable();
}
