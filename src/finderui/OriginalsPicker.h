#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QThreadPool>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "find/FinderBounds.h"

class QFileDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The seller's originals in the finder window: a grid of previews with their names and a
// count ("原图 2,005 张"), with "添加图片", "添加文件夹" and "移除原图". A file that is not a
// readable picture is refused as it is added, by name and why. Up to MostOriginals
// pictures; each preview is decoded once,
// in the background, so a catalogue of thousands never holds up the window. The file
// choosers are not modal: nothing waits for the seller's choice.
class OriginalsPicker {
public:
    static constexpr int MostOriginals = 5000;
    static constexpr int IconSide = OriginalThumbSide;

    // Builds the count, the grid, the buttons and the picker's own status line into the column.
    OriginalsPicker(QWidget* parent, QVBoxLayout* column);
    ~OriginalsPicker();
    OriginalsPicker(const OriginalsPicker&) = delete;
    OriginalsPicker& operator=(const OriginalsPicker&) = delete;

    // Adds these pictures (each once) in the order given, up to MostOriginals; those that
    // are not readable pictures are refused and named on the status line.
    void Add(const std::vector<QString>& paths);
    // Why a file cannot be an original ("不是图片"); empty when it is a readable picture.
    static std::string Unreadable(const QString& path);
    QString CountText() const;
    QString StatusText() const;
    // Adds a folder's pictures and those of every folder below, in name order; the
    // folder is read in the background.
    void AddFolder(const QString& folder);
    void ChoosePictures();
    void ChooseFolder();
    void RemoveSelected();

    const std::vector<QString>& Paths() const { return paths_; }
    // The preview of an original; an empty icon until it has been decoded.
    QIcon Icon(const QString& path) const { return icons_.value(path); }
    // While a search runs the originals stay as they are.
    void SetEnabled(bool enabled);

    // Told a line for the status (Chinese), and of each preview decoded.
    std::function<void(const std::string&)> status;
    std::function<void(const QString&)> iconReady;

private:
    void Added(const std::vector<QString>& paths, const std::vector<std::pair<QString, std::string>>& refused);
    void Say(const std::string& line);
    void ShowCount();
    void DecodePreviews(const std::vector<QString>& paths);
    void PreviewDecoded(const QString& path, const QImage& preview);

    QPointer<QWidget> parent_;
    QPointer<QListWidget> list_;
    QPointer<QLabel> count_;
    QPointer<QLabel> status_;
    std::vector<QPointer<QPushButton>> buttons_;
    std::vector<QString> paths_;
    QHash<QString, QIcon> icons_;
    QPointer<QFileDialog> chooser_;
    QList<QFuture<QImage>> previews_;
    // Declared ahead of the pool: answers still queued are dropped once it goes, and the
    // pool, destroyed first, has finished its work by then.
    QObject context_;
    QThreadPool pool_;
};
