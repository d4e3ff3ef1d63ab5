#pragma once
// Image files, settings files, preview boxes and strip colours for the proof-image tests.

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "images/ProofImages.h"
#include "shell/MainWindow.h"
#include "shell/Globals.h"
#include "base/ProfileFile.h"
#include "support/PipeRescue.h"
#include "support/TestSupport.h"
#include "toolkit/PictureBox.h"
#include "base/TextCodec.h"

namespace fixtures {

// The status strip's colours, as the user is told them.
const QColor YellowGreen(216, 255, 0); // a file below 5,000,000 bytes
const QColor Red(255, 0, 0);           // a file of 5,000,000 bytes or more
const QColor Black(0, 0, 0);           // a file that cannot be opened

inline QByteArray Encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QImage Solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Left half one colour, right half another: shows whether a picture was squeezed whole into a box.
inline QImage Halves(QSize size, QColor left, QColor right)
{
    QImage image = Solid(size, left);
    QPainter p(&image);
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    return image;
}

inline std::string WriteImage(const QString& path, const QImage& image, const char* format = "JPEG", int quality = 90)
{
    WriteFileBytes(path, Encode(image, format, quality));
    return FromQt(path);
}

// A JPEG grown to exactly `size` bytes by bytes after its end marker, which decoders ignore.
inline std::string JpegOfSize(const QString& path, qint64 size, QColor colour = Qt::blue)
{
    QByteArray bytes = Encode(Solid({64, 64}, colour), "JPEG", 90);
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    WriteFileBytes(path, bytes);
    return FromQt(path);
}

// A small picture whose header claims 40000 x 40000 pixels.
inline QByteArray HugeHeaderJpeg()
{
    QByteArray bytes = Encode(Solid({16, 16}, Qt::red), "JPEG", 90);
    for (qsizetype i = 2; i + 8 < bytes.size();) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        const int length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            for (int at : {5, 7}) {
                bytes[i + at] = static_cast<char>(40000 >> 8);
                bytes[i + at + 1] = static_cast<char>(40000 & 0xFF);
            }
            break;
        }
        i += 2 + length;
    }
    return bytes;
}

enum class WholePictureScans { Progressive, FirstScanOneComponent };

// A 16 x 16 picture whose header claims side x side pixels, in one of the two forms
// that make the decoder keep the coefficients of the whole claimed picture however
// small the result: progressive, or baseline whose first scan brings one component
// of three.
inline QByteArray HugeHeaderMultiScanJpeg(int side, WholePictureScans scans)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(scans == WholePictureScans::Progressive);
    writer.write(Solid({16, 16}, Qt::red));
    buffer.close();
    const auto byteAt = [&](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    for (qsizetype i = 2; i + 8 < bytes.size();) {
        const int marker = byteAt(i + 1);
        const int length = (byteAt(i + 2) << 8) | byteAt(i + 3);
        if (marker == 0xC0 || marker == 0xC2) {
            for (int at : {5, 7}) {
                bytes[i + at] = static_cast<char>(side >> 8);
                bytes[i + at + 1] = static_cast<char>(side & 0xFF);
            }
        } else if (marker == 0xDA) {
            if (scans == WholePictureScans::FirstScanOneComponent) // component 1, tables 0, Ss 0, Se 63
                bytes.replace(i, 2 + length, QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10));
            break;
        }
        i += 2 + length;
    }
    return bytes;
}

inline quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : data) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray HugeHeaderPng()
{
    QByteArray bytes = Encode(Solid({16, 16}, Qt::red), "PNG");
    // IHDR: 8-byte signature, length, "IHDR", width, height, ...; its CRC covers type and data.
    auto put32 = [&](qsizetype at, quint32 v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
    };
    put32(16, 40000);
    put32(20, 40000);
    put32(29, Crc32(bytes.mid(12, 17)));
    return bytes;
}

// Peak resident memory, reset so the next reading covers only what follows.
inline long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What a box shows on screen, painted afresh from its buffer.
inline QImage Shown(PictureBox& box)
{
    return box.GetHandle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool Near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The status strip shows `colour`: its first two columns (left of any text) wholly,
// and a good part of the rest, between the glyphs of the size text.
inline bool StripIs(const QImage& shown, QColor colour)
{
    int matching = 0, total = 0;
    for (int y = 37; y < 45; ++y)
        for (int x = 0; x < 45; ++x) {
            const bool same = shown.pixelColor(x, y) == colour;
            if (x < 2 && !same)
                return false;
            matching += same;
            ++total;
        }
    return matching * 3 > total;
}

// Text drawn on the strip: dark pixels on a light strip colour.
inline bool StripHasText(const QImage& shown)
{
    for (int y = 37; y < 45; ++y)
        for (int x = 2; x < 45; ++x)
            if (qGray(shown.pixel(x, y)) < 60)
                return true;
    return false;
}

// The program's globals with the eleven previews on a plain window, as the main window lays them out.
struct PreviewWindow {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;

    PreviewWindow()
    {
        CreateGlobals();
        G().ConfigPath = FromQt(dir.filePath(QStringLiteral("cfg.ini")));
        window = std::make_unique<QWidget>();
        window->resize(400, 400);
        Globals& g = G();
        g.MainWindowHandle = window.get();
        G().Images.CreatePreviews(window.get());
        window->show();
    }
    ~PreviewWindow()
    {
        window.reset(); // ends a restore still running before the globals go
        ReleaseGlobals();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    void Setting(const char* key, const std::string& value) const
    {
        WriteProfileString(G().ConfigPath, "peiz", key, value);
    }
};

} // namespace fixtures
