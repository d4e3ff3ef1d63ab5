#pragma once

#include <string>

#include "find/ReadLimits.h"

class BrowserView;

// Loads url in the view and holds the caller (events still running) until the page's
// load has ended or limits.loadMs has passed. Returns why the main document failed
// ("HTTP 404", the engine's error text, "页面加载超时"), or empty once it has loaded.
// A load still under way is stopped first. Once limits.cancelled says so, nothing more is
// loaded and the wait ends within moments ("已停止"), whatever the engine has reported.
std::string LoadPage(BrowserView& view, const std::string& url, const ReadLimits& limits = {});
