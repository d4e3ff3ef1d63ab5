#pragma once

#include <string>

class QWidget;

constexpr const char* ProgramVersion = "1.2";
constexpr const char* MainWindowTitle = "Morvane Pictrel 1.2";
constexpr const char* BannerPath = "/kelvane/pictrel/banner.htm";
constexpr const char* ComplaintPagePath = "/support/main/daotu/complainImageCommit.htm";

void OnMainWindowCreated(QWidget* window);
void ShowHelp();
void OpenLoginPage();
int OnMainWindowClose();
