/*
 * Keeps the list of original pictures a search works from, shown as a grid of named cells whose
 * previews fill in from the background. Paths arrive through the picture chooser, the folder
 * chooser or Add. Each is checked by its content through Unreadable, then handed to Added, which
 * appends it up to MostOriginals, gives it a grid cell and reports refused or overflowing files on
 * the status line. Added then queues preview decoding on the picker's own two-thread pool, and
 * each image comes back through PreviewDecoded, which caches the icon and sets it on the matching
 * cell. The rows of the grid stay in the same order as paths_, and RemoveSelected relies on that.
 */
#include "finderui/OriginalsPicker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QImageReader>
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
#include "finderui/WorkProgress.h"
#include "images/Thumbnail.h"
#include "match/PictureFiles.h"

namespace {

// The chooser lists only these extensions, but the name decides nothing: every chosen file is
// still checked by its content in Unreadable.
constexpr const char* PictureFilter = "图片 (*.jpg *.jpeg *.png *.webp *.bmp *.gif)";

// A preview of a picture file, the side at most `side`, within the decode budget.
QImage Preview(const QString& path, int side)
{
    // A file that cannot be opened or decoded gives a null image, which PreviewDecoded turns into
    // an empty icon.
    QFile file;
    if (!OpenRegularFile(FromQt(path), file))
        return {};
    const QImage picture = LoadPictureHandle(&file);
    if (picture.isNull())
        return {};
    // The aspect ratio is kept inside a side×side square: with side 100, a 400×200 picture becomes
    // 100×50.
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The refused files named on the status line, at most a few.
constexpr std::size_t RefusedNamed = 3;

// The full count of refused files comes first, then at most RefusedNamed names, each with its
// reason in brackets. With 5 refused, the line says 5, names the first three and ends with the "等"
// mark.
std::string RefusedLine(const std::vector<std::pair<QString, std::string>>& refused)
{
    std::string line = "没有加入 " + std::to_string(refused.size()) + " 个文件，它们不能当原图：";
    for (std::size_t k = 0; k < refused.size() && k < RefusedNamed; ++k)
        line += (k ? "；" : "") + FromQt(QFileInfo(refused[k].first).fileName()) + "（" + refused[k].second + "）";
    if (refused.size() > RefusedNamed)
        line += "；等";
    return line;
}

// The result of a check, split into the accepted paths (in input order) and the refused ones with
// their reasons.
struct Checked {
    QStringList pictures;
    std::vector<std::pair<QString, std::string>> refused;
};

// Runs on whatever thread calls it: on the window's thread from Add, and on a worker from
// AddFolder.
Checked CheckPictures(const QStringList& paths)
{
    Checked checked;
    for (const QString& path : paths) {
        if (std::string why = OriginalsPicker::Unreadable(path); why.empty())
            checked.pictures.append(path);
        else
            checked.refused.emplace_back(path, std::move(why));
    }
    return checked;
}

} // namespace

// The cheapest checks come first: existence, a file, a non-zero size and an open. Only then is the
// header read. An empty string means the file is accepted.
std::string OriginalsPicker::Unreadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return "文件不存在";
    if (!info.isFile())
        return "不是文件";
    if (info.size() == 0)
        return "文件是空的";
    QFile file;
    if (!OpenRegularFile(FromQt(path), file))
        return "文件打不开";
    // The content decides, not the name: a text file called .jpg is no picture.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return "不是图片，或不是能读的格式（JPEG、PNG、WebP、BMP、GIF）";
    // A header that gives no size, or a size with a zero side, is refused before any decoding is
    // tried.
    if (!reader.size().isValid() || reader.size().isEmpty())
        return "图片的大小读不出来";
    return {};
}

OriginalsPicker::OriginalsPicker(QWidget* parent, QVBoxLayout* column) : parent_(parent)
{
    // A few threads: previews must not crowd out the matching of a search.
    pool_.setMaxThreadCount(2);
    count_ = new QLabel(parent);
    count_->setAccessibleName(QStringLiteral("原图数量"));
    column->addWidget(count_);
    // A grid that wraps at the column's width and scrolls down: a catalogue of thousands
    // stays one short scroll per few hundred, each with its name.
    list_ = new QListWidget(parent);
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(IconSide, IconSide));
    // Each cell is larger than the icon by 26 wide and 30 high, which leaves room for the file
    // name under the preview.
    list_->setGridSize(QSize(IconSide + 26, IconSide + 30));
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    // Cells cannot be dragged, so row k of the grid always stays paths_[k].
    list_->setMovement(QListView::Static);
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setWordWrap(false);
    list_->setAccessibleName(QStringLiteral("原图"));
    column->addWidget(list_, 1);
    auto* grid = new QGridLayout;
    // Three buttons are laid out two to a row: k=0 goes to (0,0), 1 to (0,1) and 2 to (1,0).
    // buttons_ keeps this order for the connections below.
    int k = 0;
    for (const char* text : {"添加图片", "添加文件夹", "移除原图"}) {
        auto* button = new QPushButton(QString::fromUtf8(text), parent);
        button->setAccessibleName(button->text());
        grid->addWidget(button, k / 2, k % 2);
        buttons_.emplace_back(button);
        ++k;
    }
    column->addLayout(grid);
    status_ = new QLabel(parent);
    status_->setAccessibleName(QStringLiteral("原图状态"));
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(status_);
    ShowCount();
    // context_ is the receiver, so these connections drop once the picker goes.
    QObject::connect(buttons_[0], &QPushButton::clicked, &context_, [this] { ChoosePictures(); });
    QObject::connect(buttons_[1], &QPushButton::clicked, &context_, [this] { ChooseFolder(); });
    QObject::connect(buttons_[2], &QPushButton::clicked, &context_, [this] { RemoveSelected(); });
}

OriginalsPicker::~OriginalsPicker()
{
    // chooser_ is a QPointer, and it is already null when the dialog has closed and deleted
    // itself.
    if (chooser_)
        delete chooser_;
    // Cancelling drops the previews not yet started; the pool, destroyed before context_, waits
    // for the ones already running.
    for (QFuture<QImage>& previews : previews_)
        previews.cancel();
}

// Empty paths and duplicates are dropped here, both within the batch and against the held paths,
// so no file is read twice before the content check.
void OriginalsPicker::Add(const std::vector<QString>& paths)
{
    std::unordered_set<QString> known(paths_.begin(), paths_.end());
    QStringList fresh;
    for (const QString& path : paths)
        if (!path.isEmpty() && !known.count(path)) {
            known.insert(path);
            fresh.append(path);
        }
    // Only the first bytes of each file are read: the seller's choice shows at once.
    const Checked checked = CheckPictures(fresh);
    // Added checks against paths_ once more, since AddFolder calls it directly without this
    // filtering.
    Added(std::vector<QString>(checked.pictures.begin(), checked.pictures.end()), checked.refused);
}

void OriginalsPicker::Added(const std::vector<QString>& paths, const std::vector<std::pair<QString, std::string>>& refused)
{
    std::unordered_set<QString> known(paths_.begin(), paths_.end());
    std::vector<QString> added;
    bool full = false;
    for (const QString& path : paths) {
        if (path.isEmpty() || known.count(path))
            continue;
        // The loop stops at the first path beyond the limit. With 4998 held and 5 new, 2 are
        // added, full is set and the other 3 are left out.
        if (int(paths_.size()) >= MostOriginals) {
            full = true;
            break;
        }
        known.insert(path);
        paths_.push_back(path);
        added.push_back(path);
        if (list_) {
            auto* entry = new QListWidgetItem(QFileInfo(path).fileName(), list_);
            // The whole cell from the start: a preview that comes later changes no layout.
            entry->setSizeHint(list_->gridSize());
            entry->setTextAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            entry->setToolTip(path);
            // The full path is what PreviewDecoded matches on, because file names can repeat
            // across folders.
            entry->setData(Qt::UserRole, path);
        }
    }
    ShowCount();
    std::string line;
    if (!refused.empty())
        line = RefusedLine(refused);
    if (full)
        line += (line.empty() ? "" : "；") + ("原图最多" + std::to_string(MostOriginals) + "张，其余的没有加入");
    if (!line.empty())
        Say(line);
    // Only the paths that were actually added get previews.
    DecodePreviews(added);
}

void OriginalsPicker::Say(const std::string& line)
{
    if (status_) {
        status_->setText(ToQt(line));
        // The tooltip carries the whole line, because the label's Ignored horizontal policy can
        // cut it short.
        status_->setToolTip(ToQt(line));
    }
    if (status)
        status(line);
}

void OriginalsPicker::ShowCount()
{
    if (count_)
        count_->setText(CountText());
}

QString OriginalsPicker::CountText() const
{
    // WorkProgress::Count formats the count, in the same form as the window's other counts.
    return QStringLiteral("原图 %1 张").arg(WorkProgress::Count(qint64(paths_.size())));
}

QString OriginalsPicker::StatusText() const
{
    return status_ ? status_->text() : QString();
}

void OriginalsPicker::AddFolder(const QString& folder)
{
    Say("正在读取文件夹：" + FromQt(folder));
    auto* watcher = new QFutureWatcher<Checked>(&context_);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &context_, [this, watcher, folder] {
        watcher->deleteLater();
        const Checked found = watcher->result();
        // The number added is measured rather than taken from the folder, since Added skips held
        // paths and stops at the limit. Of 10 pictures with 3 already held, 7 are added.
        const std::size_t before = paths_.size();
        Added(std::vector<QString>(found.pictures.begin(), found.pictures.end()), found.refused);
        std::string line = "文件夹里有" + std::to_string(found.pictures.size()) + "张图片，加入了" +
                           std::to_string(paths_.size() - before) + "张：" + FromQt(folder);
        if (!found.refused.empty())
            line += "；" + RefusedLine(found.refused);
        // This summary replaces whatever line Added said about the same batch.
        Say(line);
    });
    // Both the listing and the content checks run on a worker, and the result comes back through
    // the watcher on context_'s thread.
    watcher->setFuture(QtConcurrent::run([folder] { return CheckPictures(PictureFiles({folder}, nullptr)); }));
}

// The previews are decoded on the picker's own threads, each once; the window gets each
// as it comes.
void OriginalsPicker::DecodePreviews(const std::vector<QString>& paths)
{
    // Paths whose icon is already cached are not decoded again, for example a picture removed and
    // then added back.
    QList<QString> fresh;
    for (const QString& path : paths)
        if (!icons_.contains(path))
            fresh.append(path);
    if (fresh.isEmpty())
        return;
    auto* watcher = new QFutureWatcher<QImage>(&context_);
    // mapped keeps result k in the position of input k, so fresh[k] names the picture of result k.
    QObject::connect(watcher, &QFutureWatcherBase::resultReadyAt, &context_, [this, watcher, fresh](int k) {
        PreviewDecoded(fresh[k], watcher->resultAt(k));
    });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    const QFuture<QImage> previews =
        QtConcurrent::mapped(&pool_, fresh, [](const QString& path) { return Preview(path, IconSide); });
    // Finished futures are pruned as each batch starts, so the list holds only work the destructor
    // may still need to cancel.
    previews_.removeIf([](const QFuture<QImage>& done) { return done.isFinished(); });
    previews_.append(previews);
    watcher->setFuture(previews);
}

void OriginalsPicker::PreviewDecoded(const QString& path, const QImage& preview)
{
    // A null preview is cached as an empty icon too, so a picture that fails to decode is not
    // retried.
    const QIcon icon = preview.isNull() ? QIcon() : QIcon(QPixmap::fromImage(preview));
    icons_.insert(path, icon);
    // Every row is scanned, and each cell holding this path gets the icon.
    for (int row = 0; list_ && row < list_->count(); ++row)
        if (list_->item(row)->data(Qt::UserRole).toString() == path)
            list_->item(row)->setIcon(icon);
    if (iconReady)
        iconReady(path);
}

void OriginalsPicker::ChoosePictures()
{
    // Opening a new chooser closes any earlier one still open, so only one dialog acts on the
    // picker.
    if (chooser_)
        delete chooser_;
    chooser_ = new QFileDialog(parent_, QStringLiteral("选择原图"), QString(), QString::fromUtf8(PictureFilter));
    chooser_->setFileMode(QFileDialog::ExistingFiles);
    // The dialog deletes itself when closed, which leaves chooser_ null.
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
    // The grid's current row is also the index into paths_. Only that one row is removed, and its
    // cached icon stays in icons_.
    if (row < 0 || row >= int(paths_.size()))
        return;
    paths_.erase(paths_.begin() + row);
    delete list_->takeItem(row);
    ShowCount();
}

void OriginalsPicker::SetEnabled(bool enabled)
{
    // Only the buttons are disabled; the grid itself can still be scrolled and selected.
    for (const auto& button : buttons_)
        if (button)
            button->setEnabled(enabled);
}
