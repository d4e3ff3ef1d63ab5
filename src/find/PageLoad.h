#pragma once

#include <string>

#include "find/ReadLimits.h"

class BrowserView;

// Loads url in the view and holds the caller (events still running) until the page's
// load has ended or limits.loadMs has passed. Returns why the main document failed
// ("HTTP 404", the engine's error text, "页面加载超时"), or empty once it has loaded.
// A load still under way is stopped first. Nothing is loaded once limits.cancelled says
// so ("已停止"); a load under way then ends when the page is told to stop.
std::string LoadPage(BrowserView& view, const std::string& url, const ReadLimits& limits = {});
