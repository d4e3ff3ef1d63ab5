#include "shell/MainWindow.h"

#include <QFile>
#include <QIcon>

#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/FileError.h"
#include "browser/BrowserView.h"
#include "images/ProofImages.h"
#include "images/Thumbnail.h"
#include "run/PageWait.h"
#include "run/PendingLinks.h"
#include "run/RunReport.h"
#include "run/RunController.h"
#include "cases/CaseBook.h"
#include "finderui/FinderWindow.h"
#include "shell/Globals.h"
#include "shell/MainWindowHost.h"
#include "shell/MainWindowLayout.h"
#include "shell/Settings.h"
#include "shell/StartPage.h"
#include "shell/Watching.h"
#include "find/WatchKeeper.h"
#include "toolkit/MessageBox.h"
#include "update/UpdateCheck.h"

#ifndef PICTREL_SELF_UPDATE
#define PICTREL_SELF_UPDATE 1
#endif

namespace {
// The window's inputs into cfg.ini, with the log line a close gives. The reason when
// they were not saved (cfg.ini kept as it was).
std::string SaveInputsAndSay()
{
    std::string problem;
    if (SaveSettings(&problem)) {
        AppendLog("----保存完毕");
        return {};
    }
    if (problem.empty())
        problem = "不能写入";
    AppendLog("----设置没有保存：cfg.ini " + problem);
    return problem;
}

// On the way out, when the disk is full, the seller may free some space and save again,
// or close without saving.
void SaveInputsBeforeClosing()
{
    for (std::string problem = SaveInputsAndSay(); MeansNoRoom(QString::fromStdString(problem));
         problem = SaveInputsAndSay()) {
        const int button = ShowMessage("设置没有保存：cfg.ini " + problem +
                                           "\r\n\r\n腾出磁盘空间后按“确定”再保存一次；按“取消”不保存，直接关闭。",
                                       MessageButtons::OkCancel, "设置没有保存", G().MainWindowHandle);
        if (button != 0)
            return; // an end request closes the box as 取消 does
    }
}

constexpr int BrowserX = 325, BrowserY = 8, BrowserW = 480, BrowserH = 500;

UpdateSource CurrentUpdateSource()
{
    const Globals& g = G();
    const ProgramSettings settings = CurrentSettings();
    return {settings.UpdateUrl(BannerPath), settings.UpdateUrl(ProgramFilePath),
            g.ProgramPath.empty() ? RunningProgramPath() : g.ProgramPath, g.UpdateKey, PICTREL_SELF_UPDATE != 0,
            [] { SaveInputsAndSay(); }};
}
} // namespace

void OnMainWindowCreated(QWidget* window)
{
    Globals& g = G();
    g.MainWindowHandle = window;
    g.MainDialog.Icon(QIcon(QStringLiteral(":/icon129.png")));
    g.MainDialog.SetText(MainWindowTitle);
    g.CaretBlink.Install();

    g.MainBrowser.Create(window, BrowserX, BrowserY, BrowserW, BrowserH, ViewStyle::None, 0, UpdateUrl(BannerPath));
    g.MainBrowser.Silent(true);
    ShowStartPageIfLoadFails(g.MainBrowser);
    g.Run.Uploads.StartTimer();

    g.MyLinkEdit.Bind(window, 1008);
    g.LinkListEdit.Bind(window, 1009);
    g.MessageEdit.Bind(window, 1014);
    g.LogEdit.Bind(window, 1005);
    g.HelpButton.Bind(window, 1004);
    g.StartButton.Bind(window, 1001);
    g.StopButton.Bind(window, 1015);
    g.StopButton.Enable(false);
    g.RetryLink.Bind(window, 1016);
    g.FinderLink.Bind(window, 1017);
    g.ComplaintImageLink.Bind(window, 1003);
    g.SetImagesLink.Bind(window, 1011);
    g.OtherProofsLink.Bind(window, 1012);
    g.LoginLink.Bind(window, 1002);

    g.HelpButton.SetClickHandler(ShowHelp);
    g.StartButton.SetClickHandler([] { RunComplaints(); });
    g.StopButton.SetClickHandler([] { G().Run.RequestStop(); });

    g.Images.CreatePreviews(window);
    MakeMainWindowGrow(window);
    OpenCaseBook();
    StartRestoreProofImages();

    const ProgramSettings settings = CurrentSettings();
    // A settings path that is no regular file (a pipe, a device) is left alone: defaults are used.
    if (const std::string problem = settings.Problem(); !problem.empty())
        AppendLog("  cfg.ini " + problem + "，本次使用默认设置");
    g.MyLinkEdit.Text(settings.Read("my_line"));
    g.MessageEdit.Text(settings.Read("liuy"));

    g.ComplaintImageLink.SetClickHandler(ChooseComplaintImage);
    g.SetImagesLink.SetClickHandler(ChooseSetImages);
    g.OtherProofsLink.SetClickHandler(ChooseOtherProofs);
    g.LoginLink.SetClickHandler(OpenLoginPage);
    g.RetryLink.SetClickHandler(RetryUnsuccessful);
    g.FinderLink.SetClickHandler(OpenFinder);
    g.MainDialog.SetCloseHandler(OnMainWindowClose);
    if (g.TrayStart)
        StartInTray();

    // The window shows now; the check reports (its line, then the hint) once it is over.
    g.VersionCheck = CheckForUpdate(window, CurrentUpdateSource(), [](const std::string& page) {
        G().UpdatePageText = page;
        AppendLog("  使用前请先登录淘宝");
        PutBackPendingLinks();
    });
}

namespace {
std::string JoinedLinks(const std::vector<std::string>& links)
{
    std::string text;
    for (const std::string& link : links)
        text += link + "\r\n";
    return text;
}
} // namespace

void OpenCaseBook()
{
    Globals& g = G();
    if (g.Cases)
        return;
    g.Cases = std::make_unique<CaseBook>([](const std::string& line) { AppendLog(line); });
    g.Cases->Open(ProgramDataDirectory());
    StartWatching();
}

void PutBackPendingLinks()
{
    // The file stays until the next run ends: closing the program before that keeps them.
    const std::vector<std::string> links = ReadPendingLinks(ProgramDataDirectory());
    if (links.empty())
        return;
    Globals& g = G();
    std::string box = g.LinkListEdit.Text();
    if (!box.empty() && !box.ends_with("\r\n"))
        box += "\r\n";
    g.LinkListEdit.Text(box.empty() ? JoinedLinks(links) : box + "\r\n" + JoinedLinks(links));
    AppendLog("  上次未完成的" + std::to_string(links.size()) + "个链接已放回列表");
}

void RetryUnsuccessful()
{
    const QString report = NewestReport(ProgramDataDirectory());
    if (report.isEmpty()) {
        AppendLog("  还没有报告，没有可重试的链接");
        return;
    }
    QFile file(report);
    bool cut = false;
    const std::vector<std::string> links =
        file.open(QIODevice::ReadOnly) ? LinksToRetry(file.read(64 * 1024 * 1024), &cut) : std::vector<std::string>{};
    if (cut)
        AppendLog("  报告的最后一行没有写完整，已跳过（" + report.toStdString() + "）");
    G().LinkListEdit.Text(JoinedLinks(links));
    AppendLog("  重试未成功：已把" + std::to_string(links.size()) + "个链接放进列表（" + report.toStdString() + "）");
}

void OpenFinder()
{
    if (FinderWindow* finder = MakeFinder())
        finder->Show();
}

FinderWindow* MakeFinder()
{
    Globals& g = G();
    if (!g.Finder) {
        FinderContext context;
        context.configPath = g.ConfigPath;
        context.dataDirectory = ProgramDataDirectory();
        context.linkBoxText = [] { return G().LinkListEdit.Text(); };
        context.setLinkBoxText = [](const std::string& text) { G().LinkListEdit.Text(text); };
        context.myLink = [] { return G().MyLinkEdit.Text(); };
        context.book = g.Cases.get();
        // The finder's work goes to the day's log file, not the main window's log box,
        // which stays the complaint run's.
        context.log = [](const std::string& line) {
            if (G().LogFile)
                G().LogFile->Write(line);
        };
        context.watches = g.Watches.get();
        context.setImages = [] {
            const ImageSlots& paths = G().Images.SetImagePaths;
            return std::vector<std::string>(paths.begin(), paths.end());
        };
        g.Finder = std::make_unique<FinderWindow>(std::move(context));
    }
    return g.Finder.get();
}

void ShowHelp()
{
    ShowMessage("1.使用前要先登录你的淘宝\r\n2.图片都不能超过5M，越小，上传越快，所有图片不能一样\r\n3.不懂别问我"
                "\r\n4.查找盗图：点“查找盗图”，加入原图，填搜索词或勾选“以图搜索”，按“开始查找”；勾选的盗图按"
                "“加入投诉列表”放进链接框，各带一张证据图片"
                "\r\n5.复查：在“复查已投诉”页选投诉日期，看投诉过的链接是下架了、删图了还是仍在盗用；仍在盗用的可再加入投诉列表"
                "\r\n6.案件：“案件”页记着每个盗图从发现到投诉、复查的经过，可按状态、店铺、日期查看，可导出，可添加授权店铺",
                MessageButtons::Ok, "使用教程", G().MainWindowHandle);
    // An end request closes the box too; then the page is left as it is.
    if (!QuitRequested())
        ScrollPage(G().MainBrowser, 0, 0);
}

void OpenLoginPage()
{
    Globals& g = G();
    if (!g.MainBrowser.Recreate(g.MainWindowHandle, BrowserX, BrowserY, BrowserW, BrowserH,
                                ViewStyle::VerticalScroll | ViewStyle::HorizontalScroll, ViewStyle::ClientEdge,
                                ServiceUrl(ComplaintPagePath)))
        return;
    g.MainBrowser.Silent(true);
    LayOutMainWindow();
    WaitPageReady(g.MainBrowser, g.Run);
    ScrollPage(g.MainBrowser, 0, 1000);
}

int OnMainWindowClose()
{
    Globals& g = G();
    if (KeepWatchingInTray())
        return 1;
    if (g.Watches)
        g.Watches->StopRun();
    // The window's last log line is the one below: the check, still waiting for its
    // host, says nothing more (events run while the browser closes).
    if (g.VersionCheck)
        g.VersionCheck->Stop();
    SaveInputsBeforeClosing();
    // The finder's browser goes first: the profile writes its cookies once the last view has gone.
    if (g.Finder)
        g.Finder->Close();
    g.MainBrowser.CloseView();
    ProcessEvents();
    QuitProgram();
    return 0;
}

void RaiseMainWindow()
{
    if (!GlobalsExist())
        return;
    AppendLog("  程序已经在运行，没有再开一个：已把这个窗口放到最前面");
    QWidget* window = G().MainWindowHandle;
    if (!window)
        return; // it shows by itself in a moment
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void RunComplaints()
{
    // The pace and the choice of complaint image are read at each start, so a changed
    // cfg.ini applies to the next run.
    const ProgramSettings settings = CurrentSettings();
    G().Run.SetPacing(settings.RunPacing());
    G().Run.SetEvidenceUse(settings.RunEvidence());
    MainWindowHost host;
    ::RunComplaints(host, G().Run);
}

void ChooseComplaintImage()
{
    G().Images.ChooseComplaintImage(CurrentSettings());
}

void ChooseSetImages()
{
    G().Images.ChooseSetImages(CurrentSettings());
}

void ChooseOtherProofs()
{
    G().Images.ChooseOtherProofs(CurrentSettings());
}

void StartRestoreProofImages()
{
    StartRestoreProofImages(DecodeMode::PreviewSize);
}

void StartRestoreProofImages(DecodeMode mode)
{
    Globals& g = G();
    g.Images.StartRestore(g.MainWindowHandle.data(), g.ConfigPath, mode);
}

bool RestoreFinished()
{
    return G().Images.RestoreFinished();
}
