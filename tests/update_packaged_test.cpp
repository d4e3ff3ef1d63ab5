// The packaged program's update check: it says that a newer version exists and where
// to get it, and never touches the program file (the package manager's).
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/MessageBoxUser.h"
#include "net/HttpRequest.h"
#include "resources/DialogTemplates.h"
#include "shell/Globals.h"
#include "base/ProfileFile.h"
#include "base/TextCodec.h"
#include "update/Signature.h"
#include "update/UpdateCheck.h"

TEST(PackagedUpdate, NewerVersionIsAnnouncedWithItsPageAndNothingIsDownloaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LocalHttpServer server;
    ASSERT_TRUE(server.Listen());
    CreateGlobals();
    InitToolkitModule();
    G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
    WriteProfileString(G().ConfigPath, "hosts", "update", server.Host());
    QDialog* window = BuildDialogFromTemplate(MainDialogTemplateId, nullptr);
    G().LogEdit.Bind(window, 1005);
    window->show(); // the check speaks once the window shows

    const QString program = dir.filePath("qorvix");
    WriteFileBytes(program, "#!/bin/sh\nexit 0\n");
    server.Serve("/kelvane/pictrel/banner.htm",
                 LocalHttpServer::Response(200, ToGb18030("<p>新版功能：修正上传|</p><p>最新版本：1.3</p>")));
    server.Serve("/kelvane/pictrel/qorvix.exe", LocalHttpServer::Response(200, "new program", "application/octet-stream"));

    MessageBoxUser user;
    const std::string page = "http://" + server.Host() + "/kelvane/pictrel/banner.htm";
    UpdateSource packaged{page, "http://" + server.Host() + "/kelvane/pictrel/qorvix.exe", FromQt(program),
                          BuiltInUpdateKey(), false};
    std::string handedOver;
    {
        const std::unique_ptr<UpdateCheck> check =
            CheckForUpdate(window, packaged, [&](const std::string& p) { handedOver = p; });
        EXPECT_TRUE(WaitUntil([&] { return check->Finished(); }, 60000));
    }

    EXPECT_EQ(G().LogEdit.Text(), "发现新版本 1.3，请到 " + page + " 下载\r\n");
    EXPECT_EQ(handedOver, "<p>新版功能：修正上传|</p><p>最新版本：1.3</p>");
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text,
              "当前版本：1.2\n最新版本：1.3\n这个版本不自行更新，请到厂商网页下载新版本：\n" + page + "\n\n功能：修正上传");
    EXPECT_EQ(user.boxes[0].roles, QList<QMessageBox::ButtonRole>{QMessageBox::AcceptRole}) << "nothing to agree to: OK only";
    EXPECT_EQ(server.requests.size(), 1u) << "only the version page is read";
    EXPECT_EQ(ReadFileBytes(program), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"cfg.ini", "qorvix"})) << "nothing moved aside";

    ReleaseGlobals();
    delete window;
}
