#pragma once

// What the browser tests share. Each test program registers the environment once:
//     static auto* const environment = ::testing::AddGlobalTestEnvironment(new BrowserTestEnvironment);
// It creates the program's globals with a real log window (LogEdit) and points the
// browser profile at a temporary directory, so every program starts logged out.

#include <QJsonArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "browser/HtmlDocument.h"

class BrowserPage;
class BrowserView;
class Marketplace;
class QWidget;

class BrowserTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// The temporary directory of this test program (profile under "profile").
QString TestDirectory();
// A shown top-level window that browser views can be children of.
QWidget* TestHost();

std::string LogText();
void ClearLog();

// Runs start and waits until the page has finished the load it started.
bool WaitForLoad(BrowserPage* page, const std::function<void()>& start, int limitMs = 60000);
// Runs `function (args) { body }` in the page's own world of view's page.
QVariant Eval(const BrowserView& view, const char* body, const QJsonArray& args = {});
// Logs in on the sandbox's log-in form shown in view (the real form, as a user would).
bool LogIn(BrowserView& view, const Marketplace& market, const std::string& user = "tester");
// Writes a small PNG picture of that colour; returns its path.
QString WriteTestPicture(const QString& name, const QColor& colour, int size = 24);
