#include "update/UpdateCheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/ProgramInfo.h"
#include "base/TextBetween.h"
#include "base/TextCodec.h"
#include "toolkit/MessageBox.h"
#include "update/SelfReplace.h"

namespace {
// The read ends this much before the check's limit, so that its line and the hint are
// in the log by then even when the interface thread takes a moment to get to them.
constexpr int HandOverMs = 50;
constexpr int ReadLimitMs = VersionCheckLimitMs - HandOverMs;
} // namespace

std::string RunningProgramPath()
{
    return FromQt(QCoreApplication::applicationFilePath());
}

UpdateCheck::UpdateCheck(QWidget* window, UpdateSource source, CheckedHandler checked)
    : window_(window), waitsForWindow_(window != nullptr), source_(std::move(source)), checked_(std::move(checked))
{
    if (window)
        window->installEventFilter(this);
    // The limits are taken here, on the interface thread, where they are set.
    HttpOptions limits = HttpDefaults();
    limits.connectTimeoutMs = std::min(limits.connectTimeoutMs, ReadLimitMs);
    limits.receiveTimeoutMs = std::min(limits.receiveTimeoutMs, ReadLimitMs);
    // Silence is not the only way to stall: a host that sends a byte now and then
    // would pass every silence limit.
    limits.totalTimeoutMs = ReadLimitMs;
    limits.runEvents = false;
    limits.cancelled = [this] { return cancel_.load(); };
    reader_ = std::thread([this, limits = std::move(limits)] { Read(limits); });
    // The interface keeps the limit itself, so the hint is not late when the reader's
    // thread is slow to be scheduled: at the limit an unread page counts as a failed read.
    QTimer::singleShot(ReadLimitMs, Qt::PreciseTimer, this, [this] {
        if (pageRead_)
            return;
        cancel_ = true;
        pageRead_ = true;
        Deliver();
    });
}

UpdateCheck::~UpdateCheck()
{
    // The read notices within one network wait; its result, posted or not, goes with
    // this object.
    cancel_ = true;
    if (reader_.joinable())
        reader_.join();
}

void UpdateCheck::Stop()
{
    cancel_ = true;
    stopped_ = true;
    if (!delivered_)
        finished_ = true;
}

void UpdateCheck::Read(HttpOptions limits)
{
    std::string page = ResponseText(SendHttpRequest({.url = source_.versionPageUrl, .options = limits}));
    if (cancel_)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, page = std::move(page)]() mutable {
            if (pageRead_)
                return; // the limit came first
            page_ = std::move(page);
            pageRead_ = true;
            Deliver();
        },
        Qt::QueuedConnection);
}

bool UpdateCheck::eventFilter(QObject* watched, QEvent* event)
{
    // Show arrives inside show(), before the window's loop runs: the result waits for it.
    if (watched == window_.data() && event->type() == QEvent::Show && pageRead_)
        QMetaObject::invokeMethod(this, &UpdateCheck::Deliver, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void UpdateCheck::Deliver()
{
    if (delivered_ || !pageRead_)
        return;
    if (stopped_ || QuitRequested() || (waitsForWindow_ && !window_)) {
        finished_ = true;
        return;
    }
    // Everything the check says comes after the window has shown (the Show event brings it back).
    if (waitsForWindow_ && !window_->isVisible())
        return;
    delivered_ = true;
    Handle(page_);
    finished_ = true;
}

void UpdateCheck::Handle(const std::string& page)
{
    const auto checked = [this, &page] {
        if (checked_)
            checked_(page);
    };
    if (page.empty()) {
        AppendLog("网络访问失败，无法检测新版本");
        checked();
        return;
    }

    const std::string latest = TextBetween(page, "最新版本：", "<");
    if (latest == ProgramVersion) {
        AppendLog("已经是最新版本 " + latest);
        const QString leftover = ToQt(source_.programPath + ".delete");
        if (QFileInfo::exists(leftover))
            QFile::remove(leftover);
        checked();
        return;
    }
    if (latest.empty()) {
        checked();
        return;
    }

    // Any other number counts as newer: versions are not ordered.
    const std::string note = TextBetween(page, "新版", "|");
    if (!source_.replacesItself) {
        AppendLog("发现新版本 " + latest + "，请到 " + source_.versionPageUrl + " 下载");
        checked();
        ShowMessage(std::string("当前版本：") + ProgramVersion + "\r\n最新版本：" + latest +
                        "\r\n这个版本不自行更新，请到厂商网页下载新版本：\r\n" + source_.versionPageUrl + "\r\n\r\n" +
                        note,
                    MessageButtons::Ok, "软件需要更新", window_);
        return;
    }
    checked();
    // Modal to the main window: no run starts under the question, while the finder goes on.
    const int answer = ShowMessage(std::string("当前版本：") + ProgramVersion + "\r\n最新版本：" + latest +
                                       "\r\n点击确定后立即开始更新！\r\n\r\n" + note,
                                   MessageButtons::OkCancel, "软件需要更新", window_);
    // A quit closes the prompt; what the program was asked to do then is end, not update.
    if (answer == 0 && !QuitRequested() && (window_ || !waitsForWindow_))
        ReplaceProgram(source_.programPath, source_.programUrl, source_.trustedKey, window_, source_.beforeReplace);
}

std::unique_ptr<UpdateCheck> CheckForUpdate(QWidget* mainWindow, const UpdateSource& source,
                                            UpdateCheck::CheckedHandler checked)
{
    return std::make_unique<UpdateCheck>(mainWindow, source, std::move(checked));
}
