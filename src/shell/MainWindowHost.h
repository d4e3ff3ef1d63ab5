#pragma once

#include "run/RunHost.h"

// The per-user folder of the run's reports and pending.txt: the browser profile's parent.
QString ProgramDataDirectory();

// The main window as the complaint run sees it.
class MainWindowHost : public RunHost {
public:
    std::string LinkListText() const override;
    void SetLinkListText(const std::string& text) override;
    UserInputs Inputs() const override;
    bool InputsPending() override;
    void Log(const std::string& line) override;
    void Tell(const std::string& text) override;
    void EnableControls(bool enabled) override;
    BrowserView& Browser() override;
    std::string ServiceUrl(const std::string& path) const override;
    bool WindowGone() const override;
    void ShowProgress(const std::string& text) override;
    QString DataDirectory() const override;
    void LinkReported(const ReportRow& row, const QString& reportFile) override;
};
