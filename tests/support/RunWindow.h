#pragma once

// The real main window on a sandbox marketplace, for tests of the complaint run.
// Each test gets fresh globals, its own working directory whose cfg.ini points both
// hosts at the marketplace, and a fresh browser profile (so it starts logged out).
//
//     RunMainWindow([&] {
//         ASSERT_TRUE(Prepare());            // log in, image restore over
//         G().Images.ComplaintImagePath = ...;
//         PressStart("link 1\r\nlink 2");    // returns when the run is over
//     });

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "browser/BrowserPage.h"
#include "browser/BrowserView.h"
#include "images/ProofImages.h"
#include "run/RunControl.h"
#include "run/PopupDismisser.h"
#include "run/RunReport.h"
#include "run/RunController.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowHost.h"
#include "support/BrowserTesting.h"
#include "support/FileDialogUser.h"
#include "support/MainWindowRun.h"
#include "support/Marketplace.h"
#include "support/MessageBoxUser.h"
#include "support/TestSupport.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"
#include "toolkit/WindowBase.h"

inline int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Lines joined as the log holds them, each ending with CR LF.
inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The log's lines, without their CR LF.
inline std::vector<std::string> LogLines(const std::string& log)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(log.substr(at, end - at));
    return lines;
}

// The line a run that filed links ends with, naming the newest report of the
// program's data folder.
inline std::string RunEndLine(int accepted, int failed, int skipped)
{
    return "----本次完成：成功 " + std::to_string(accepted) + " 个，未成功 " + std::to_string(failed) + " 个，跳过 " +
           std::to_string(skipped) + " 个。报告：" + NewestReport(ProgramDataDirectory()).toStdString();
}

// The result lines of a link, as the user is told them: the word and 48 hyphens.
const std::string Succeeded = "成功了" + std::string(48, '-');
const std::string Failed = "未成功" + std::string(48, '-');

// One named part of the log: its lines, each ending with CR LF in the log.
struct LogPart {
    std::string name;
    std::vector<std::string> lines;
};

// The log is exactly these parts, in this order. A difference is reported with the
// name of the first part that differs, what it should have been and what stood there.
inline ::testing::AssertionResult LogIs(const std::string& log, const std::vector<LogPart>& parts)
{
    std::size_t at = 0;
    for (const LogPart& part : parts) {
        std::size_t end = at;
        for (std::size_t i = 0; i < part.lines.size() && end < log.size(); ++i) {
            const std::size_t lineEnd = log.find("\r\n", end);
            end = lineEnd == std::string::npos ? log.size() : lineEnd + 2;
        }
        const std::string expected = Lines(part.lines);
        const std::string actual = log.substr(at, end - at);
        if (actual != expected)
            return ::testing::AssertionFailure() << "the log's part \"" << part.name << "\" differs\nexpected:\n"
                                                 << expected << "actual:\n" << actual << "\nthe whole log:\n" << log;
        at = end;
    }
    if (at != log.size())
        return ::testing::AssertionFailure() << "the log goes on after its part \""
                                             << (parts.empty() ? std::string() : parts.back().name) << "\":\n"
                                             << log.substr(at);
    return ::testing::AssertionSuccess();
}

// Runs an action once the log holds a line for the n-th time (checked every 10 ms,
// from whatever event loop runs: the run's waits included).
class LogWatch {
public:
    LogWatch()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const std::string log = G().LogEdit.Text();
            for (Rule& rule : rules_)
                if (!rule.done && CountOf(log, rule.line + "\r\n") >= rule.occurrence) {
                    rule.done = true;
                    rule.action();
                }
        });
        timer_.start();
    }
    void On(const std::string& line, int occurrence, std::function<void()> action)
    {
        rules_.push_back({line, occurrence, std::move(action), false});
    }
    void OnFirst(const std::string& line, std::function<void()> action) { On(line, 1, std::move(action)); }

private:
    struct Rule {
        std::string line;
        int occurrence;
        std::function<void()> action;
        bool done;
    };
    std::vector<Rule> rules_;
    QTimer timer_;
};

// Samples the window while a run is active: whether any control that would disturb
// it was enabled, and whether page boxes were ever let through.
class RunWatch {
public:
    RunWatch()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!G().Run.Active())
                return;
            Globals& g = G();
            ++samples;
            for (WindowBase* control : std::initializer_list<WindowBase*>{
                     &g.StartButton, &g.LoginLink, &g.ComplaintImageLink, &g.SetImagesLink, &g.OtherProofsLink})
                if (control->GetHandle() && control->GetHandle()->isEnabled())
                    ++enabledControls;
            if (!DismissingPopups(G().MainBrowser))
                ++popupsLetThrough;
        });
        timer_.start();
    }
    int samples = 0;
    int enabledControls = 0;
    int popupsLetThrough = 0;

private:
    QTimer timer_;
};

class RunWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(market.Started());
        ASSERT_TRUE(dir.isValid());
        ResetQuitRequest();
        BrowserView::SetProfileDirectory(dir.filePath(QStringLiteral("profile")));
        CreateGlobals();
        InitToolkitModule();
        G().ConfigPath = FromQt(dir.filePath(QStringLiteral("cfg.ini")));
        WriteHostsFile(dir.filePath(QStringLiteral("cfg.ini")), market.Host());
    }
    void TearDown() override
    {
        ReleaseGlobals();
        ResetQuitRequest();
    }

    // Runs the main window modally with its real created handler; body runs inside
    // once the window shows and the version check is over, and the window is closed
    // after it (if still open).
    int RunMainWindow(const std::function<void()>& body)
    {
        const MainWindowRun run = ::RunMainWindow(body, MainWindowReady::VersionCheckDone);
        EXPECT_TRUE(run.shown);
        return run.result;
    }

    // Logs in in the main window's browser as a user would and lets the start-up
    // restore of the image sets finish, so what the test sets stays.
    bool Prepare()
    {
        return LogIn(G().MainBrowser, market, "卖家小王") && WaitUntil(RestoreFinished, 60000);
    }

    // Types the links into the box, clears the log and presses the start button; the
    // press returns when the run is over.
    void PressStart(const std::string& links)
    {
        G().LinkListEdit.Text(links);
        G().LogEdit.Text("");
        static_cast<QPushButton*>(G().StartButton.GetHandle())->click();
    }

    // The images and fields of a complaint that the sandbox accepts.
    void FillInputs()
    {
        Globals& g = G();
        g.Images.ComplaintImagePath = FromQt(Picture(QStringLiteral("complaint.png"), Qt::red));
        g.Images.SetImagePaths = {FromQt(Picture(QStringLiteral("set.png"), Qt::green)), "", "", "", ""};
        g.MyLinkEdit.Text("https://item.example.com/mine.htm?id=1");
    }
    QString Picture(const QString& name, const QColor& colour)
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // A picture file larger than the marketplace accepts (5 MB).
    QString Oversize(const QString& name)
    {
        QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
        bytes.resize(5 * 1024 * 1024 + 4096);
        for (qsizetype i = 8; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        const QString path = dir.filePath(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    QJsonArray Uploads() const { return market.State()[QStringLiteral("uploads")].toArray(); }
    QJsonArray Submissions() const { return market.State()[QStringLiteral("submissions")].toArray(); }
    QJsonArray Posts() const { return market.State()[QStringLiteral("posts")].toArray(); }
    int Requests(const std::string& path) const
    {
        int n = 0;
        for (const QJsonValue& request : market.State()[QStringLiteral("requests")].toArray())
            if (request.toArray()[1].toString().toStdString().rfind(path, 0) == 0)
                ++n;
        return n;
    }

    Marketplace market;
    QTemporaryDir dir;
};
