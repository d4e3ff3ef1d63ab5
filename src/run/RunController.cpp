#include "run/RunController.h"

#include <set>

#include <QElapsedTimer>
#include <cmath>

#include "base/EventPump.h"
#include "base/FileError.h"
#include "base/ProgramInfo.h"
#include "base/TextSplit.h"
#include "browser/BrowserView.h"
#include "browser/PageDriver.h"
#include "run/ComplainedItems.h"
#include "run/ComplaintForm.h"
#include "run/PendingLinks.h"
#include "run/PopupDismisser.h"
#include "run/RunControl.h"
#include "run/RunHost.h"
#include "run/RunReport.h"
#include "run/RunText.h"

namespace {

// This many links in a row whose page did not load: the marketplace cannot be reached.
constexpr int UnreachableAfterFailedLoads = 3;

// Whatever way the run ends, the window is given back as it was. The start button
// (a second run), the log-in link (it replaces the browser the run works in) and the
// image links (their dialogs would hold the run) stay disabled meanwhile.
class RunScope {
public:
    RunScope(RunHost& host, RunControl& control) : host_(host), control_(control)
    {
        control_.SetActive(true);
        host_.EnableControls(false);
        control_.Uploads.Attach(host_.Browser().Page(), control_.Limits().chooserWaitMs);
        StartDismissingPopups(host_.Browser());
    }
    ~RunScope()
    {
        StopDismissingPopups(host_.Browser());
        control_.Uploads.Detach();
        host_.ShowProgress("");
        host_.EnableControls(true);
        control_.SetActive(false);
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RunHost& host_;
    RunControl& control_;
};

// The links from `first` on, as the link box holds them.
std::string LinksFrom(const std::vector<std::string>& links, std::size_t first)
{
    std::string text;
    for (std::size_t i = first; i < links.size(); ++i)
        text += links[i] + "\r\n";
    return text;
}

// The box as a run leaves it: its links from `first` on, then any line put into the box
// while it ran (the finder's hand-over, the seller's typing), which the run does not file
// but must not drop either.
std::string BoxFrom(const RunHost& host, const std::vector<std::string>& links, std::size_t first)
{
    std::string text = LinksFrom(links, first);
    const std::set<std::string> own(links.begin(), links.end());
    for (const std::string& line : SplitCrLf(host.LinkListText()))
        if (!line.empty() && !own.count(line))
            text += line + "\r\n";
    return text;
}

std::string Seconds(int ms)
{
    return QString::number(ms / 1000.0).toStdString();
}

// The result column and the cause in words of a link's outcome.
ReportRow RowOf(const std::string& link, const ComplaintResult& result, const RunLimits& limits)
{
    ReportRow row{link, ResultNotAccepted, "", result.pageMessage, {}, -1};
    switch (result.outcome) {
    case ComplaintOutcome::Accepted:
        row.result = ResultAccepted;
        break;
    case ComplaintOutcome::NotAccepted:
        row.reason = "投诉没有被接受";
        break;
    case ComplaintOutcome::ComplaintImageLimit:
        row.reason = "投诉图片" + Seconds(limits.complaintImageWaitMs) + "秒内没有上传成功";
        break;
    case ComplaintOutcome::ProofLimit:
        row.reason = "套图和其它图片" + Seconds(limits.proofUploadWaitMs) + "秒内没有全部上传成功";
        break;
    case ComplaintOutcome::PageNeverReady:
        row.reason = "网页" + Seconds(limits.pageWaitMs) + "秒内没有加载完成";
        break;
    case ComplaintOutcome::PageLoadFailed:
        row.reason = "网页打开失败：" + result.reason;
        break;
    case ComplaintOutcome::NoUploadButton:
        row.reason = "页面上没有找到上传按钮";
        break;
    case ComplaintOutcome::UnknownPage:
        row.reason = result.reason;
        break;
    case ComplaintOutcome::NeedsLogIn:
        row.result = ResultStopped;
        row.reason = "需要登录";
        break;
    case ComplaintOutcome::Stopped:
        row.result = ResultStopped;
        row.reason = "点了停止";
        break;
    }
    return row;
}

// What the run keeps beside the log: the title's progress, the report and pending.txt.
class RunRecord {
public:
    RunRecord(RunHost& host, const std::vector<std::string>& links) : host_(host), links_(links)
    {
        dataDir_ = host.DataDirectory();
        runTime_.start();
    }

    // Opens the report with the links the history skipped; on a directory that
    // cannot be written, says so once and keeps neither report nor pending.txt. False
    // when the disk is full: nothing is filed that cannot be recorded.
    bool Begin(const std::vector<std::string>& skipped)
    {
        if (dataDir_.isEmpty())
            return true;
        QString pendingProblem;
        if (!report_.Open(dataDir_, QDateTime::currentDateTime()) ||
            !WritePendingLinks(dataDir_, links_, &pendingProblem)) {
            const QString problem = !report_.Problem().isEmpty() ? report_.Problem()
                                    : !pendingProblem.isEmpty() ? pendingProblem
                                                                : dataDir_;
            if (MeansNoRoom(problem)) {
                writeProblem_ = problem.toStdString();
                host_.Log("  报告和未完成的链接不能保存（" + writeProblem_ + "）");
                return false;
            }
            host_.Log("  报告和未完成的链接不能保存（" + problem.toStdString() + "），工作继续");
            dataDir_.clear();
            return true;
        }
        for (const std::string& link : skipped)
            Add({link, ResultSkipped, "已在投诉记录中", "", {}, -1}, nullptr, 0);
        skipped_ = static_cast<int>(skipped.size());
        return writeProblem_.empty();
    }

    // Why the report or pending.txt could not be written (the disk is full); empty while they can.
    const std::string& WriteProblem() const { return writeProblem_; }

    void StartLink(std::size_t i)
    {
        const int finished = accepted_ + failed_;
        std::string minutes = "--";
        if (finished > 0) {
            const double perLink = static_cast<double>(runTime_.elapsed()) / finished;
            const double left = perLink * static_cast<double>(links_.size() - static_cast<std::size_t>(finished));
            minutes = std::to_string(static_cast<long long>(std::ceil(left / 60000.0)));
        }
        host_.ShowProgress(std::string(MainWindowTitle) + " — 第 " + std::to_string(i + 1) + "/" +
                           std::to_string(links_.size()) + " 个 · 成功 " + std::to_string(accepted_) +
                           " · 未成功 " + std::to_string(failed_) + " · 约剩 " + minutes + " 分钟");
        linkStart_ = QDateTime::currentDateTime();
        linkTime_.start();
    }

    // Link i has ended with this row. pending.txt loses it before its row is written,
    // so a link with a row is never put back.
    void EndLink(std::size_t i, ReportRow row)
    {
        QString pendingProblem;
        if (!dataDir_.isEmpty() &&
            !WritePendingLinks(dataDir_, std::vector<std::string>(links_.begin() + static_cast<long>(i) + 1, links_.end()),
                               &pendingProblem)) {
            host_.Log("  未完成的链接没有保存（" + pendingProblem.toStdString() + "），下次启动时不能接着投诉");
            NoteWriteProblem(pendingProblem);
        }
        row.started = linkStart_;
        row.elapsedMs = linkTime_.elapsed();
        if (row.result == ResultAccepted)
            ++accepted_;
        else if (row.result == ResultNotAccepted)
            ++failed_;
        Add(row, host_.Browser().GetHandle(), i + 1);
    }

    // The links from `first` on were never started: they are kept as stopped.
    void NotStarted(std::size_t first, const std::string& reason)
    {
        for (std::size_t i = first; i < links_.size() && writeProblem_.empty(); ++i)
            Add({links_[i], ResultStopped, reason, "", {}, -1}, nullptr, i + 1);
    }

    // The run is over (not cut off by the window closing): pending.txt goes, the counts are told.
    void Finish()
    {
        if (dataDir_.isEmpty())
            return;
        RemovePendingLinks(dataDir_);
        host_.Log("----本次完成：成功 " + std::to_string(accepted_) + " 个，未成功 " + std::to_string(failed_) +
                  " 个，跳过 " + std::to_string(skipped_) + " 个。报告：" + report_.Path().toStdString());
    }

private:
    // number: the link's place in the run, 0 for a link the history skipped.
    void Add(const ReportRow& row, QWidget* page, std::size_t number)
    {
        if (report_.IsOpen() && !report_.Add(row, page)) {
            const std::string which = number > 0 ? "第 " + std::to_string(number) + " 个链接" : "链接 " + row.link;
            host_.Log("  报告没有写入" + which + "：" + report_.Problem().toStdString());
            NoteWriteProblem(report_.Problem());
        }
        host_.LinkReported(row, report_.IsOpen() ? report_.Path() : QString());
    }

    // Any record that cannot be written ends the run after the link under way.
    void NoteWriteProblem(const QString& problem)
    {
        if (writeProblem_.empty())
            writeProblem_ = problem.isEmpty() ? std::string("不能写入") : problem.toStdString();
    }

    RunHost& host_;
    const std::vector<std::string>& links_;
    QString dataDir_;
    RunReport report_;
    std::string writeProblem_;
    QElapsedTimer runTime_, linkTime_;
    QDateTime linkStart_;
    int accepted_ = 0, failed_ = 0, skipped_ = 0;
};

// The line a run stopped by a record it could not write ends with.
std::string RecordStoppedLine(const std::string& problem)
{
    return (MeansNoRoom(QString::fromStdString(problem)) ? std::string("磁盘已满") : problem) + "，运行已停止";
}

void LogStopped(RunHost& host, std::size_t left)
{
    host.Log("----已停止，剩余" + std::to_string(left) + "个链接留在列表中");
}

void AskToLogIn(RunHost& host)
{
    host.Log(LogInFirstLine);
    host.Tell("请先登录淘宝（点“登录淘宝：”登录），然后重新开始工作。");
}

} // namespace

void RunComplaints(RunHost& host, RunControl& control)
{
    // A box of blank lines holds no link either: nothing at all happens.
    if (control.Active() || FilterLinks(host.LinkListText(), {}).kept.empty())
        return;
    RunScope scope(host, control);

    const ComplaintHistory history = ReadComplainedItems(host, control);
    if (control.StopRequested()) {
        // The box is as the user left it: nothing was dropped yet.
        if (!QuitRequested())
            LogStopped(host, SplitCrLf(FilterLinks(host.LinkListText(), {}).kept).size());
        return;
    }
    // Without the history nothing is filed: a link may have been complained about already.
    if (history.logInPage)
        return AskToLogIn(host);
    if (!history.loadFailure.empty()) {
        host.Log(PageLoadFailedLine(history.loadFailure));
        host.Log("  投诉记录打不开，没有投诉任何链接；请检查网络后重新开始工作");
        host.Tell("投诉记录打不开（" + history.loadFailure + "），没有投诉任何链接。\r\n请检查网络后重新开始工作。");
        return;
    }
    PageDriver driver;
    driver.SetScriptCallLimit(control.Limits().scriptCallMs);
    driver.SetChooserOpenLimit(control.Limits().chooserOpenMs);
    driver.AttachToWindow(host.Browser().GetHandle());
    driver.SuppressScriptDialogs();

    // Read again: the user may have edited the box while the history loaded.
    const LinkFilterResult filtered = FilterLinks(host.LinkListText(), history.items);
    for (const std::string& link : filtered.dropped)
        host.Log("商品已投诉 删除 （" + link + "）");
    host.SetLinkListText(filtered.kept);
    const std::vector<std::string> links = SplitCrLf(filtered.kept);
    host.Log("开始工作 共有" + std::to_string(links.size()) + "个链接要投诉");
    if (links.empty())
        return;

    RunRecord record(host, links);
    // Links not filed stay in the box for when there is room again; pending.txt as it was.
    auto stopForRoom = [&](std::size_t next) {
        if (QuitRequested())
            return;
        host.SetLinkListText(BoxFrom(host, links, next));
        host.Log(RecordStoppedLine(record.WriteProblem()));
        const bool full = MeansNoRoom(QString::fromStdString(record.WriteProblem()));
        host.Tell(RecordStoppedLine(record.WriteProblem()) + "。\r\n没有投诉的链接留在列表中；请" +
                  (full ? "腾出磁盘空间" : "让数据文件夹可以写入") + "后重新开始工作。");
    };
    if (!record.Begin(filtered.dropped))
        return stopForRoom(0);
    // Stopped at link i (started or not): it and the rest stay in the box. When the
    // window is closing, pending.txt keeps them for the next start instead.
    auto stopAt = [&](std::size_t i, const ReportRow* started) {
        if (QuitRequested())
            return;
        if (started)
            record.EndLink(i, *started);
        record.NotStarted(started ? i + 1 : i, "停止时还没有开始");
        host.SetLinkListText(BoxFrom(host, links, i));
        LogStopped(host, links.size() - i);
        record.Finish();
    };

    ComplaintForm form(host, control, driver);
    int failedLoadsInARow = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (control.StopRequested())
            return stopAt(i, nullptr);
        record.StartLink(i);
        host.Log(" 第" + std::to_string(i + 1) + "个链接开始操作 " + links[i]);
        const ComplaintResult result = form.ComplainOneLink(links[i]);
        ReportRow row = RowOf(links[i], result, control.Limits());
        row.complaintImage = form.UploadedComplaintImage();
        switch (result.outcome) {
        case ComplaintOutcome::Stopped:
            return stopAt(i, &row);
        case ComplaintOutcome::NeedsLogIn:
            // Nothing more can be filed: this link and the rest wait for the next run.
            record.EndLink(i, row);
            record.NotStarted(i + 1, "需要登录");
            host.SetLinkListText(BoxFrom(host, links, i));
            AskToLogIn(host);
            return record.Finish();
        case ComplaintOutcome::PageLoadFailed:
            record.EndLink(i, row);
            if (++failedLoadsInARow < UnreachableAfterFailedLoads)
                break;
            record.NotStarted(i + 1, "淘宝网站无法访问");
            host.SetLinkListText(BoxFrom(host, links, i + 1));
            host.Log("  连续" + std::to_string(UnreachableAfterFailedLoads) +
                     "个链接的网页都打不开，淘宝网站无法访问，已停止工作；剩下的链接留在列表中");
            record.Finish();
            host.Tell("淘宝网站无法访问（" + result.reason + "），已停止工作。\r\n请检查网络后重新开始工作。");
            return;
        default:
            record.EndLink(i, row);
            failedLoadsInARow = 0;
            break;
        }
        if (!record.WriteProblem().empty())
            return stopForRoom(i + 1);
    }
    record.Finish();
}
