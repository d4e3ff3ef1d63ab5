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

// Answers the next message box that opens with the given button index (0 = OK, 1 = Cancel),
// recording its text. Works from inside the box's own modal loop.
void AnswerNextMessageBox(int button, QString* text = nullptr, QString* title = nullptr);
