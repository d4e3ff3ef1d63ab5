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
#include <vector>

#include "find/FinderBounds.h"

class QFileDialog;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The seller's originals in the finder window: a row of previews with "添加图片",
// "添加文件夹" and "移除原图". Up to MostOriginals pictures; each preview is decoded once,
// in the background, so a catalogue of thousands never holds up the window. The file
// choosers are not modal: nothing waits for the seller's choice.
class OriginalsPicker {
public:
    static constexpr int MostOriginals = 5000;
    static constexpr int IconSide = FinderIconSide;

    // Builds the label, the list and the buttons into the column.
    OriginalsPicker(QWidget* parent, QVBoxLayout* column);
    ~OriginalsPicker();
    OriginalsPicker(const OriginalsPicker&) = delete;
    OriginalsPicker& operator=(const OriginalsPicker&) = delete;

    // Adds these pictures (each once) in the order given, up to MostOriginals.
    void Add(const std::vector<QString>& paths);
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
    void DecodePreviews(const std::vector<QString>& paths);
    void PreviewDecoded(const QString& path, const QImage& preview);

    QPointer<QWidget> parent_;
    QPointer<QListWidget> list_;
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
