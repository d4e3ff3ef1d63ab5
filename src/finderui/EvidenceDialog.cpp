/*
 * Shows a found item's evidence picture in a dialog that is not modal and deletes itself when
 * closed. It prefers the saved file at EvidencePath, when CheckEvidenceFile finds it usable and it
 * opens as a regular file. Otherwise MakeItemEvidence builds a picture, and the reason for any
 * failure goes to *problem. A caption under the picture names the file or says it is not saved
 * yet.
 */
#include "finderui/EvidenceDialog.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "base/RegularFile.h"
#include "base/TextCodec.h"
#include "find/ItemEvidence.h"
#include "images/EvidenceFile.h"
#include "images/Thumbnail.h"

namespace {

// The window fits on a small screen; the picture is reduced to fit it.
constexpr int ShownWidth = 960;
constexpr int ShownHeight = 640;

} // namespace

QDialog* ShowEvidenceDialog(QWidget* parent, const FoundItem& item, const QString& dataDirectory,
                            const std::string& myLink, QString* problem)
{
    const QString path = EvidencePath(dataDirectory, item.itemNumber);
    QImage picture;
    QString where;
    // An empty path, an unusable file, a failed open or a failed load all fall through to the made
    // picture, which then also replaces where.
    if (!path.isEmpty() && CheckEvidenceFile(path).state == EvidenceCheck::State::Usable) {
        QFile file;
        if (OpenRegularFile(FromQt(path), file))
            picture = LoadPictureHandle(&file);
        where = path;
    }
    if (picture.isNull()) {
        picture = MakeItemEvidence(item, myLink, problem);
        where = QStringLiteral("还没有保存（加入投诉列表时保存）");
    }
    if (picture.isNull())
        return nullptr;

    auto* dialog = new QDialog(parent, Qt::Dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("证据图片 ") + ToQt(item.itemNumber));
    dialog->setAccessibleName(QStringLiteral("证据图片"));
    auto* column = new QVBoxLayout(dialog);
    auto* shown = new QLabel(dialog);
    shown->setAccessibleName(QStringLiteral("证据图片"));
    shown->setAccessibleDescription(ToQt(item.link));
    // Only a larger picture is scaled down, keeping its shape. A 1920×1080 picture becomes
    // 960×540, while a smaller one is shown at its own size.
    const QImage fitted = picture.width() > ShownWidth || picture.height() > ShownHeight
                              ? picture.scaled(ShownWidth, ShownHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : picture;
    shown->setPixmap(QPixmap::fromImage(fitted));
    column->addWidget(shown);
    auto* file = new QLabel(where, dialog);
    file->setAccessibleName(QStringLiteral("证据图片文件"));
    // The caption text can be selected, so the file path can be copied.
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(file);
    dialog->show();
    return dialog;
}
