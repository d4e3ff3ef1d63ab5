#include "finderui/OriginalsPicker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <unordered_set>

#include "base/RegularFile.h"
#include "base/TextCodec.h"
#include "images/Thumbnail.h"
#include "match/PictureFiles.h"

namespace {

constexpr const char* PictureFilter = "图片 (*.jpg *.jpeg *.png *.webp *.bmp *.gif)";

// A preview of a picture file, the side at most `side`, within the decode budget.
QImage Preview(const QString& path, int side)
{
    QFile file;
    if (!OpenRegularFile(FromQt(path), file))
        return {};
    const QImage picture = LoadPictureHandle(&file);
    if (picture.isNull())
        return {};
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

OriginalsPicker::OriginalsPicker(QWidget* parent, QVBoxLayout* column) : parent_(parent)
{
    // A few threads: previews must not crowd out the matching of a search.
    pool_.setMaxThreadCount(2);
    column->addWidget(new QLabel(QStringLiteral("原图："), parent));
    list_ = new QListWidget(parent);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(IconSide, IconSide));
    list_->setFixedHeight(IconSide + 34);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(false);
    list_->setUniformItemSizes(true);
    list_->setAccessibleName(QStringLiteral("原图"));
    column->addWidget(list_);
    auto* row = new QHBoxLayout;
    for (const char* text : {"添加图片", "添加文件夹", "移除原图"}) {
        auto* button = new QPushButton(QString::fromUtf8(text), parent);
        button->setAccessibleName(button->text());
        row->addWidget(button);
        buttons_.emplace_back(button);
    }
    row->addStretch();
    column->addLayout(row);
    QObject::connect(buttons_[0], &QPushButton::clicked, &context_, [this] { ChoosePictures(); });
    QObject::connect(buttons_[1], &QPushButton::clicked, &context_, [this] { ChooseFolder(); });
    QObject::connect(buttons_[2], &QPushButton::clicked, &context_, [this] { RemoveSelected(); });
}

OriginalsPicker::~OriginalsPicker()
{
    if (chooser_)
        delete chooser_;
    for (QFuture<QImage>& previews : previews_)
        previews.cancel();
}

void OriginalsPicker::Add(const std::vector<QString>& paths)
{
    std::unordered_set<QString> known(paths_.begin(), paths_.end());
    std::vector<QString> added;
    for (const QString& path : paths) {
        if (path.isEmpty() || known.count(path))
            continue;
        if (int(paths_.size()) >= MostOriginals) {
            if (status)
                status("原图最多" + std::to_string(MostOriginals) + "张，其余的没有加入");
            break;
        }
        known.insert(path);
        paths_.push_back(path);
        added.push_back(path);
        if (list_) {
            auto* entry = new QListWidgetItem(QFileInfo(path).fileName(), list_);
            entry->setToolTip(path);
            entry->setData(Qt::UserRole, path);
        }
    }
    DecodePreviews(added);
}

void OriginalsPicker::AddFolder(const QString& folder)
{
    if (status)
        status("正在读取文件夹：" + FromQt(folder));
    auto* watcher = new QFutureWatcher<QStringList>(&context_);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &context_, [this, watcher, folder] {
        watcher->deleteLater();
        const QStringList found = watcher->result();
        Add(std::vector<QString>(found.begin(), found.end()));
        if (status)
            status("文件夹里有" + std::to_string(found.size()) + "张图片：" + FromQt(folder));
    });
    watcher->setFuture(QtConcurrent::run([folder] { return PictureFiles({folder}, nullptr); }));
}

// The previews are decoded on the picker's own threads, each once; the window gets each
// as it comes.
void OriginalsPicker::DecodePreviews(const std::vector<QString>& paths)
{
    QList<QString> fresh;
    for (const QString& path : paths)
        if (!icons_.contains(path))
            fresh.append(path);
    if (fresh.isEmpty())
        return;
    auto* watcher = new QFutureWatcher<QImage>(&context_);
    QObject::connect(watcher, &QFutureWatcherBase::resultReadyAt, &context_, [this, watcher, fresh](int k) {
        PreviewDecoded(fresh[k], watcher->resultAt(k));
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    const QFuture<QImage> previews =
        QtConcurrent::mapped(&pool_, fresh, [](const QString& path) { return Preview(path, IconSide); });
    previews_.removeIf([](const QFuture<QImage>& done) { return done.isFinished(); });
    previews_.append(previews);
    watcher->setFuture(previews);
}

void OriginalsPicker::PreviewDecoded(const QString& path, const QImage& preview)
{
    const QIcon icon = preview.isNull() ? QIcon() : QIcon(QPixmap::fromImage(preview));
    icons_.insert(path, icon);
    for (int row = 0; list_ && row < list_->count(); ++row)
        if (list_->item(row)->data(Qt::UserRole).toString() == path)
            list_->item(row)->setIcon(icon);
    if (iconReady)
        iconReady(path);
}

void OriginalsPicker::ChoosePictures()
{
    if (chooser_)
        delete chooser_;
    chooser_ = new QFileDialog(parent_, QStringLiteral("选择原图"), QString(), QString::fromUtf8(PictureFilter));
    chooser_->setFileMode(QFileDialog::ExistingFiles);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(chooser_, &QFileDialog::filesSelected, &context_, [this](const QStringList& files) {
        Add(std::vector<QString>(files.begin(), files.end()));
    });
    chooser_->open();
}

void OriginalsPicker::ChooseFolder()
{
    if (chooser_)
        delete chooser_;
    chooser_ = new QFileDialog(parent_, QStringLiteral("选择原图所在的文件夹"));
    chooser_->setFileMode(QFileDialog::Directory);
    chooser_->setOption(QFileDialog::ShowDirsOnly);
    chooser_->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(chooser_, &QFileDialog::fileSelected, &context_, [this](const QString& folder) {
        if (!folder.isEmpty())
            AddFolder(folder);
    });
    chooser_->open();
}

void OriginalsPicker::RemoveSelected()
{
    if (!list_)
        return;
    const int row = list_->currentRow();
    if (row < 0 || row >= int(paths_.size()))
        return;
    paths_.erase(paths_.begin() + row);
    delete list_->takeItem(row);
}

void OriginalsPicker::SetEnabled(bool enabled)
{
    for (const auto& button : buttons_)
        if (button)
            button->setEnabled(enabled);
}
