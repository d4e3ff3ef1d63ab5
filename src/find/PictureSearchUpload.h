#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "find/ChooserHandOver.h"
#include "find/PageClick.h"
#include "find/PageLoader.h"
#include "find/ReadLimits.h"

class BrowsePace;
class BrowserView;

// The search by picture on the marketplace's page: it is loaded, the picture is chosen
// through whatever the page offers a person (a visible file field, a styled button or
// link over a hidden one, a drop area with its own button), the chooser gets the seller's
// original without anyone at it, and the page goes on to its results. Nothing waits:
// `done` follows from the page's signals, its answers and timers.
class PictureSearchUpload {
public:
    PictureSearchUpload(BrowserView& view, BrowsePace& pace, ReadLimits limits);
    ~PictureSearchUpload();
    PictureSearchUpload(const PictureSearchUpload&) = delete;
    PictureSearchUpload& operator=(const PictureSearchUpload&) = delete;

    // `done` gets why no upload led to results (for "没能上传图片：" + it), or empty once
    // the results page has loaded in the view.
    void Run(const QString& original, const std::string& pageUrl, std::function<void(const std::string&)> done);
    void Cancel();

    // How long a click may take to open the chooser before the next control is tried.
    static constexpr int ChooserOpenMs = 1500;

private:
    void TryControl(int k);
    void AwaitResults();
    void Finish(const std::string& problem);
    void Disconnect();

    BrowserView& view_;
    BrowsePace& pace_;
    const ReadLimits limits_;
    PageLoader loader_;
    std::unique_ptr<ChooserHandOver> handOver_;
    std::unique_ptr<PageClick> click_;
    QString original_;
    QStringList controls_;
    std::function<void(const std::string&)> done_;
    bool resultsStarted_ = false;
    QTimer limit_;
    QMetaObject::Connection opened_, started_, finished_;
    // Answers, turns and timers of the upload under way; a cancel drops them with it.
    std::unique_ptr<QObject> context_;
};
