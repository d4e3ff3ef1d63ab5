#include "find/ItemEvidence.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "base/RegularFile.h"
#include "base/TextCodec.h"
#include "images/EvidenceFile.h"
#include "images/EvidencePicture.h"
#include "images/Thumbnail.h"

QString EvidenceCaption(const FoundItem& item)
{
    const QDateTime found = item.foundAt.isValid() ? item.foundAt : QDateTime::currentDateTime();
    return QStringLiteral("%1    %2    相似度 %3")
        .arg(ToQt(item.link), found.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .arg(item.match.similarity);
}

QImage MakeItemEvidence(const FoundItem& item, QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return QImage();
    };
    if (item.pictureBytes.isEmpty())
        return fail(QStringLiteral("没有保留这个商品的图片（只保留疑似和盗图的）"));
    if (item.match.originalName.isEmpty())
        return fail(QStringLiteral("没有相似的原图"));
    const QImage copy = LoadPictureHandle(item.pictureBytes);
    if (copy.isNull())
        return fail(QStringLiteral("商品图片无法解码"));
    QFile file;
    if (!OpenRegularFile(FromQt(item.match.originalName), file))
        return fail(QStringLiteral("原图无法打开：") + item.match.originalName);
    const QImage original = LoadPictureHandle(&file);
    if (original.isNull())
        return fail(QStringLiteral("原图无法解码：") + item.match.originalName);
    return ComposeEvidencePicture(copy, item.match.candidateRegion, original, item.match.originalRegion,
                                  EvidenceCaption(item));
}

QString SaveItemEvidence(const FoundItem& item, const QString& dataDirectory, QString* problem)
{
    const QString path = EvidencePath(dataDirectory, item.itemNumber);
    if (path.isEmpty()) {
        if (problem)
            *problem = dataDirectory.isEmpty() ? QStringLiteral("没有数据文件夹") : QStringLiteral("商品编号不是数字");
        return {};
    }
    const QImage picture = MakeItemEvidence(item, problem);
    if (picture.isNull())
        return {};
    const QByteArray bytes = EncodeEvidenceJpeg(picture, item.match.originalName);
    if (bytes.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("图片压缩后仍然太大");
        return {};
    }
    const QString why = WriteEvidenceFile(path, bytes);
    if (!why.isEmpty()) {
        if (problem)
            *problem = why;
        return {};
    }
    return path;
}

void SaveEvidenceOf(const std::vector<FoundItem>& items, const QString& dataDirectory, QObject* context,
                    std::function<void(const EvidenceSaving&)> done)
{
    auto* watcher = new QFutureWatcher<EvidenceSaving>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([items, dataDirectory] {
        EvidenceSaving saving;
        for (const FoundItem& item : items) {
            QString problem;
            if (SaveItemEvidence(item, dataDirectory, &problem).isEmpty())
                saving.problems.push_back(item.itemNumber + "：" + FromQt(problem));
            else
                ++saving.saved;
        }
        return saving;
    }));
}

QString EvidenceOriginalOf(const QString& dataDirectory, const std::string& itemNumber)
{
    const QString evidence = EvidencePath(dataDirectory, itemNumber);
    if (evidence.isEmpty() || !QFileInfo(evidence).isFile())
        return {};
    const QString original = QImageReader(evidence).text(QString::fromLatin1(EvidenceOriginalKey));
    return QFileInfo(original).isFile() ? original : QString();
}
