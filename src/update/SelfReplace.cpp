#include "update/SelfReplace.h"

#include <QByteArray>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QWidget>
#include <initializer_list>

#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "net/HttpRequest.h"
#include "toolkit/MessageBox.h"
#include "update/ProgramSwap.h"
#include "update/Signature.h"

namespace {
const char* const LeftoverSuffix = ".delete";
const char* const DownloadSuffix = ".new";
const char* const SignatureSuffix = ".sig";

// rollbackProblem: what could not be put back, when an undo itself failed.
bool Fail(const std::string& reason, const std::string& detail, QWidget* owner,
          const std::string& rollbackProblem = {})
{
    AppendLog("更新失败：" + reason + (detail.empty() ? "" : "（" + detail + "）"));
    std::string text = "更新失败：" + reason + "\r\n继续使用当前版本。";
    if (!rollbackProblem.empty()) {
        AppendLog("更新回滚失败：" + rollbackProblem);
        text += "\r\n回滚失败：" + rollbackProblem;
    }
    ShowMessage(text, MessageButtons::Ok, "更新失败", owner);
    return false;
}

// Removes names an update made; what could not be removed, or empty.
std::string RemoveNames(std::initializer_list<std::string> paths)
{
    std::string problems;
    for (const std::string& path : paths) {
        std::string error;
        if (!RemoveName(path, &error))
            problems += (problems.empty() ? "" : "；") + std::string("无法删除 ") + path + "（" + error + "）";
    }
    return problems;
}

std::string DownloadProblem(const HttpReply& reply)
{
    if (!reply.complete)
        return reply.error.empty() ? "下载中断" : reply.error;
    return "HTTP " + std::to_string(reply.status);
}

// A download on the interface thread runs the window's events while it waits; the
// window takes no input meanwhile, so nothing the user starts runs inside the download.
// A quit ends it at once.
QByteArray Download(const std::string& url, HttpReply& reply, QWidget* owner)
{
    QPointer<QWidget> window = owner;
    const bool wasEnabled = window && window->isEnabled();
    if (wasEnabled)
        window->setEnabled(false);
    HttpOptions options = HttpDefaults();
    options.cancelled = QuitRequested;
    HttpResponse response = SendHttpRequest({.url = url, .options = options});
    if (wasEnabled && window)
        window->setEnabled(true);
    reply = response.reply;
    return std::move(response.body);
}

} // namespace

bool ReplaceProgram(const std::string& programPath, const std::string& programUrl, const QByteArray& trustedKey,
                    QWidget* owner, const std::function<void()>& beforeReplace)
{
    if (trustedKey.size() != 32)
        return Fail("更新公钥无效", "", owner);

    HttpReply reply;
    const QByteArray program = Download(programUrl, reply, owner);
    // Asked to end meanwhile: the program ends as it is, with nothing changed.
    if (QuitRequested())
        return false;
    if (!reply.complete || reply.status != 200)
        return Fail("无法下载新版本", DownloadProblem(reply), owner);
    if (program.isEmpty())
        return Fail("下载的新版本是空文件", "", owner);

    HttpReply signatureReply;
    const QByteArray signatureFile = Download(programUrl + SignatureSuffix, signatureReply, owner);
    if (QuitRequested())
        return false;
    if (!signatureReply.complete || signatureReply.status != 200)
        return Fail("无法取得新版本的签名", DownloadProblem(signatureReply), owner);
    const QByteArray signature = ParseSignature(signatureFile);
    if (signature.isEmpty())
        return Fail("新版本的签名格式不对", "", owner);
    if (!VerifySignature(program, signature, trustedKey))
        return Fail("新版本未通过签名校验，可能已损坏或被篡改", "", owner);
    if (beforeReplace)
        beforeReplace();

    // Verified: now the file system. The new file is written beside the old one so that
    // one rename within the directory puts it in place; the program's own name always
    // holds a whole program, old or new.
    const std::string downloadPath = programPath + DownloadSuffix;
    const std::string leftoverPath = programPath + LeftoverSuffix;
    std::string error;
    if (!WriteNewProgramFile(downloadPath, program, &error))
        return Fail("无法写入新版本", error, owner);
    if (!KeepOldProgram(programPath, leftoverPath, &error))
        return Fail("无法移开当前程序文件", error, owner, RemoveNames({downloadPath}));
    if (!MoveOver(downloadPath, programPath, &error)) {
        // The old program never left its name: only the extra names go.
        return Fail("无法替换程序文件", error, owner, RemoveNames({downloadPath, leftoverPath}));
    }

    ShowMessage("软件更新成功，即将运行新版本！", MessageButtons::Ok, "更新完成", owner);
    // Asked to end while the box was open (it closed with the request): the new version
    // is in place for the next start, but nothing is started after an end request.
    if (QuitRequested())
        return false;
    if (!QProcess::startDetached(ToQt(programPath), {}, QDir::currentPath())) {
        // The old program takes its name back, over the new file in one step.
        std::string rollback;
        if (!MoveOver(leftoverPath, programPath, &error))
            rollback = "无法把 " + leftoverPath + " 放回 " + programPath + "（" + error + "）";
        return Fail("无法启动新版本", "", owner, rollback);
    }
    QuitProgram();
    return true;
}
