#pragma once

#include <QByteArray>
#include <functional>
#include <string>

class QWidget;

// Replaces the program file at programPath with the one served at programUrl, but
// only when its detached signature (programUrl + ".sig") verifies against trustedKey
// (32 raw Ed25519 bytes). The old file is kept as programPath + ".delete", the new
// program is started and the running one is asked to end. On any failure the old
// program stays runnable under its own name, the log says why and a message box tells
// the user. A quit request ends it where it is: during the downloads nothing has
// changed yet; once the new file is in place, it is left for the next start and not
// started. beforeReplace (when set) runs once the download has verified, before any
// file changes. True when the new program was started.
bool ReplaceProgram(const std::string& programPath, const std::string& programUrl, const QByteArray& trustedKey,
                    QWidget* owner, const std::function<void()>& beforeReplace = {});
