/*
 * Builds evidence for a found item. It checks that the item kept its picture bytes and names a
 * matched original, decodes both, and pairs them with their matched regions and a caption.
 * MakeItemEvidence composes the picture in memory. SaveItemEvidence encodes it as JPEG, writes the
 * original's path note first and then the picture. SaveEvidenceOf runs SaveItemEvidence over many
 * items on a worker thread and reports the tally back through the context.
 */
#include "find/ItemEvidence.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "base/RegularFile.h"
#include "base/TextCodec.h"
#include "images/EvidenceFile.h"
#include "images/EvidencePicture.h"
#include "images/Thumbnail.h"

QStringList EvidenceCaption(const FoundItem& item, const std::string& myLink)
{
    // An item without a valid found time is captioned with the current time.
    const QDateTime found = item.foundAt.isValid() ? item.foundAt : QDateTime::currentDateTime();
    QStringList parts{QStringLiteral("被投诉链接：") + ToQt(item.link)};
    // The caption has four lines with the seller's link, three without.
    if (!myLink.empty())
        parts << QStringLiteral("我的链接：") + ToQt(myLink);
    parts << found.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
          << QStringLiteral("相似度 %1").arg(item.match.similarity);
    return parts;
}

namespace {

// The pictures and words of the item's evidence; nullopt, with problem saying why, when
// a picture is missing or cannot be read.
std::optional<EvidenceContent> ItemEvidenceContent(const FoundItem& item, const std::string& myLink,
                                                   QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    // Checks run from the cheapest on: bytes kept, original named, copy decodable, then the
    // original opened and decoded.
    if (item.pictureBytes.isEmpty())
        return fail(QStringLiteral("没有保留这个商品的图片（只保留疑似和盗图的）"));
    if (item.match.originalName.isEmpty())
        return fail(QStringLiteral("没有相似的原图"));
    const QImage copy = LoadPictureHandle(item.pictureBytes);
    if (copy.isNull())
        return fail(QStringLiteral("商品图片无法解码"));
    QFile file;
    // Failing to open the original is reported apart from failing to decode it, each with the
    // original's path.
    if (!OpenRegularFile(FromQt(item.match.originalName), file))
        return fail(QStringLiteral("原图无法打开：") + item.match.originalName);
    const QImage original = LoadPictureHandle(&file);
    if (original.isNull())
        return fail(QStringLiteral("原图无法解码：") + item.match.originalName);
    return EvidenceContent{copy, item.match.candidateRegion, original, item.match.originalRegion,
                           EvidenceCaption(item, myLink)};
}

} // namespace

QImage MakeItemEvidence(const FoundItem& item, const std::string& myLink, QString* problem)
{
    const std::optional<EvidenceContent> content = ItemEvidenceContent(item, myLink, problem);
    return content ? ComposeEvidencePicture(*content) : QImage();
}

QString SaveItemEvidence(const FoundItem& item, const QString& dataDirectory, const std::string& myLink,
                         QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return QString();
    };
    const QString path = EvidencePath(dataDirectory, item.itemNumber);
    // The message separates the two reasons for an empty path, an empty data directory or an item
    // number that is not a number, by testing the directory.
    if (path.isEmpty())
        return fail(dataDirectory.isEmpty() ? QStringLiteral("没有数据文件夹") : QStringLiteral("商品编号不是数字"));
    const std::optional<EvidenceContent> content = ItemEvidenceContent(item, myLink, problem);
    // ItemEvidenceContent has already filled problem, so this returns empty without overwriting
    // it.
    if (!content)
        return {};
    const QByteArray bytes = EncodeEvidenceJpeg(*content);
    if (bytes.isEmpty())
        return fail(QStringLiteral("图片压缩后仍然太大"));
    // The note first: a picture on disk always has its original beside it.
    const QString original = QFileInfo(item.match.originalName).absoluteFilePath();
    // The original's absolute path is recorded, so the note does not depend on the current
    // directory when it is read later.
    if (const QString why = WriteEvidenceOriginal(dataDirectory, item.itemNumber, original); !why.isEmpty())
        return fail(why);
    if (const QString why = WriteEvidenceFile(path, bytes); !why.isEmpty())
        return fail(why);
    return path;
}

void SaveEvidenceOf(const std::vector<FoundItem>& items, const QString& dataDirectory, const std::string& myLink,
                    QObject* context, std::function<void(const EvidenceSaving&)> done)
{
    // The watcher is parented to context. If context is destroyed first, the watcher and its
    // connection go with it and done is not called; otherwise the watcher deletes itself once
    // finished.
    auto* watcher = new QFutureWatcher<EvidenceSaving>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // The items, folder and link are captured by value, so the worker uses its own copies even if
    // the caller's change or go away.
    watcher->setFuture(QtConcurrent::run([items, dataDirectory, myLink] {
        EvidenceSaving saving;
        for (const FoundItem& item : items) {
            QString problem;
            // Each item is attempted even after earlier failures. For example, three items where
            // the second kept no bytes give saved 2, the first and third in savedItems, and one
            // problem line.
            if (SaveItemEvidence(item, dataDirectory, myLink, &problem).isEmpty()) {
                saving.problems.push_back(item.itemNumber + "：" + FromQt(problem));
            } else {
                ++saving.saved;
                saving.savedItems.push_back(item.itemNumber);
            }
        }
        return saving;
    }));
}
