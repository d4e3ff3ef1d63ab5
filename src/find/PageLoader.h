#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "find/ReadLimits.h"

class BrowserView;

// Loads pages in one browser view for a search, without holding the caller: Load returns
// at once and `done` follows from the page's own signals, or from the limit.
class PageLoader {
public:
    PageLoader(BrowserView& view, ReadLimits limits);
    ~PageLoader();
    PageLoader(const PageLoader&) = delete;
    PageLoader& operator=(const PageLoader&) = delete;

    // Loads url. `done` gets why the main document failed ("HTTP 404", the engine's error
    // text, "页面加载超时", "没有浏览器"), or empty once it has loaded. A load still under
    // way is stopped first: the engine reports a load that follows another without a
    // start of its own, and the end of one could be taken for the end of the other.
    void Load(const std::string& url, std::function<void(const std::string& problem)> done);
    // Ends the load under way (the page stops too); its `done` is not called.
    void Cancel();
    bool Busy() const { return phase_ != Phase::Idle; }

private:
    void Navigate();
    void Finish(const std::string& problem);
    void Disconnect();

    BrowserView& view_;
    const ReadLimits limits_;
    std::string url_;
    std::function<void(const std::string&)> done_;
    // Stopping: the load found under way is being stopped; Loading: ours is.
    enum class Phase { Idle, Stopping, Loading } phase_ = Phase::Idle;
    bool started_ = false;
    QTimer limit_;
    QObject context_;
    QMetaObject::Connection started_connection_, finished_connection_, gone_connection_;
};
