#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <string_view>

// Runs events until done() holds or the limit passes; false on time-out. The limit
// only bounds a failing wait, so it is one a loaded two-core machine meets.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 60000);

// A port on 127.0.0.1 where nothing listens.
quint16 ClosedPort();

QByteArray ReadFileBytes(const QString& path);
void WriteFileBytes(const QString& path, const QByteArray& bytes);

// Text as a Windows "Unicode" file holds it (UTF-16, little-endian unless asked otherwise).
QByteArray Utf16Bytes(std::u16string_view text, bool littleEndian = true);

// Runs events until a timer of intervalMs started now has ticked `ticks` times. A timer
// armed before with the same interval has had (at least) those chances to tick too, so
// a check that something did not happen at a tick can follow without a fixed sleep.
bool LetTimerTick(int intervalMs, int ticks = 3);

// A settings file (cfg.ini) whose [hosts] section points the service host and the
// update host ("127.0.0.1:PORT") where a test wants them (the update host at the
// service host when not given), CR LF line ends.
void WriteHostsFile(const QString& path, const std::string& service, const std::string& update = {});
