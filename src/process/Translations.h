#pragma once

#include <QLocale>
#include <QString>

// The language of everything Qt and the web engine show around the program's own
// Chinese texts: the system's when it is Chinese, else Simplified Chinese.
QLocale InterfaceLocale(const QLocale& system = QLocale::system());

// Installs Qt's own translations (message-box buttons, file dialog, the web view's
// context menu) for InterfaceLocale(system), replacing earlier ones. Needs the
// application object. False when Qt's base translation was not found (the
// qt6-translations-l10n package missing): Qt's texts then stay English.
bool InstallTranslations(const QLocale& system = QLocale::system());
