#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include "base/EventPump.h"

bool WaitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        DelayWithEvents(10);
    }
    return true;
}

quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray Utf16Bytes(std::u16string_view text, bool littleEndian)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size() * 2));
    for (char16_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

bool LetTimerTick(int intervalMs, int ticks)
{
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    int ticked = 0;
    QObject::connect(&probe, &QTimer::timeout, [&ticked] { ++ticked; });
    probe.start(intervalMs);
    return WaitUntil([&] { return ticked >= ticks; });
}

void WriteHostsFile(const QString& path, const std::string& service, const std::string& update)
{
    const std::string text = "[hosts]\r\nservice=" + service + "\r\nupdate=" + (update.empty() ? service : update) + "\r\n";
    WriteFileBytes(path, QByteArray::fromStdString(text));
}
