#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>
#include <gtest/gtest.h>

#include "images/ProofImages.h"
#include "shell/MainWindow.h"
#include "images/Thumbnail.h"
#include "shell/Globals.h"
#include "support/FileDialogUser.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"
#include "base/TextCodec.h"

using namespace fixtures;

namespace {

struct Choosing : ::testing::Test {
    PreviewWindow w;

    std::string Picture(const char* name, QColor colour) const
    {
        return WriteImage(w.Path(QString::fromUtf8(name)), Solid({12, 12}, colour));
    }
    std::string Native(const char* name) const
    {
        return FromQt(QDir::toNativeSeparators(w.Path(QString::fromUtf8(name))));
    }
};

void ExpectTheSharedDialog(const std::vector<FileDialogUser::Seen>& dialogs, QFileDialog::FileMode mode)
{
    ASSERT_EQ(dialogs.size(), 1u);
    const FileDialogUser::Seen& seen = dialogs[0];
    EXPECT_EQ(seen.title, QString::fromUtf8("请选择 2-5个"));
    EXPECT_EQ(seen.filters, (QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}));
    EXPECT_EQ(seen.selectedFilter, QStringLiteral("*.jpg"));
    EXPECT_EQ(seen.directory, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_EQ(seen.mode, mode);
    EXPECT_EQ(seen.modality, Qt::NonModal);
}

TEST_F(Choosing, SevenSetImagesFillTheFiveSlotsInDialogOrder)
{
    const char* names[] = {"g.jpg", "f.jpg", "e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"};
    QStringList typed;
    for (const char* n : names) {
        Picture(n, Qt::blue);
        typed << QString::fromUtf8(n);
    }
    FileDialogUser user(w.dir.path(), typed);
    ChooseSetImages();

    ExpectTheSharedDialog(user.dialogs, QFileDialog::ExistingFiles);
    EXPECT_EQ(G().Images.SetImagePaths, (ImageSlots{Native("g.jpg"), Native("f.jpg"), Native("e.jpg"), Native("d.jpg"),
                                             Native("c.jpg")}));
    EXPECT_EQ(G().Images.OtherProofPaths, ImageSlots{});
    for (PictureBox& box : G().SetThumbs) {
        const QImage shown = Shown(box);
        EXPECT_TRUE(Near(shown.pixelColor(22, 10), Qt::blue));
        EXPECT_TRUE(StripIs(shown, YellowGreen));
    }
}

TEST_F(Choosing, OneFileEmptiesTheOtherSlotsAndBlanksTheirBoxes)
{
    for (const char* n : {"1.jpg", "2.jpg", "3.jpg"})
        Picture(n, Qt::blue);
    const std::string single = Picture("single.jpg", Qt::green);
    FileDialogUser user(w.dir.path(), {QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")});
    ChooseOtherProofs();
    ASSERT_EQ(G().Images.OtherProofPaths[2], Native("3.jpg"));

    user.Choose(w.dir.path(), {QStringLiteral("single.jpg")});
    ChooseOtherProofs();
    EXPECT_EQ(G().Images.OtherProofPaths, (ImageSlots{Native("single.jpg"), "", "", "", ""}));
    EXPECT_TRUE(Near(Shown(G().OtherThumbs[0]).pixelColor(22, 10), Qt::green));
    for (int k = 1; k < 5; ++k) {
        const QImage shown = Shown(G().OtherThumbs[k]);
        EXPECT_EQ(shown.pixelColor(22, 10), G().OtherThumbs[k].FillColour()) << k;
        EXPECT_EQ(shown.pixelColor(22, 40), G().OtherThumbs[k].FillColour()) << k;
    }
}

TEST_F(Choosing, CancellingAListKeepsItAndItsPreviews)
{
    Picture("kept.jpg", Qt::blue);
    FileDialogUser user(w.dir.path(), {QStringLiteral("kept.jpg")});
    ChooseSetImages();
    const ImageSlots before = G().Images.SetImagePaths;
    const QImage shownBefore = Shown(G().SetThumbs[0]);

    user.Choose(w.dir.path(), {});
    ChooseSetImages();
    EXPECT_EQ(user.dialogs.size(), 2u);
    EXPECT_EQ(G().Images.SetImagePaths, before);
    EXPECT_EQ(Shown(G().SetThumbs[0]), shownBefore);
}

TEST_F(Choosing, ComplaintImageChosenCancelledAndTypedAsANewName)
{
    Picture("投诉 图.jpg", Qt::red); // blank and CJK in the name
    FileDialogUser user(w.dir.path(), {QString::fromUtf8("投诉 图.jpg")});
    ChooseComplaintImage();
    ExpectTheSharedDialog(user.dialogs, QFileDialog::AnyFile);
    EXPECT_EQ(G().Images.ComplaintImagePath, Native("投诉 图.jpg"));
    const QImage chosen = Shown(G().ComplaintThumb);
    EXPECT_TRUE(Near(chosen.pixelColor(22, 10), Qt::red));

    // Cancelling empties the path, while the preview goes on showing the picture.
    user.Choose(w.dir.path(), {});
    ChooseComplaintImage();
    EXPECT_EQ(G().Images.ComplaintImagePath, "");
    EXPECT_EQ(Shown(G().ComplaintThumb), chosen);

    // A typed name of a file that does not exist is taken; its preview has no picture.
    user.Choose(w.dir.path(), {QStringLiteral("not there yet.jpg")});
    ChooseComplaintImage();
    EXPECT_EQ(G().Images.ComplaintImagePath, Native("not there yet.jpg"));
    const QImage typed = Shown(G().ComplaintThumb);
    EXPECT_EQ(typed.pixelColor(22, 10), G().ComplaintThumb.FillColour());
    EXPECT_TRUE(StripIs(typed, Black));
}

void Click(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &release);
}

QFileDialog* OpenFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The program's main window runs modally; the file dialog it opens must neither
// be blocked by it nor block it, and must end when the main window ends.
TEST_F(Choosing, TheModalMainWindowStaysUsableAndClosingItEndsTheDialog)
{
    QDialog main;
    main.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("开始工作"), &main);
    button->setGeometry(10, 10, 120, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    bool dialogOnTop = false, cancelledByClick = false, endedWithMain = false, timedOut = false;
    QTimer watchdog; // a blocked dialog fails the test instead of hanging it
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        if (QFileDialog* dialog = OpenFileDialog())
            QMetaObject::invokeMethod(dialog, "reject");
        main.done(0);
    });
    watchdog.start(120000);

    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, &main, [&] {
            if (!WaitUntil([] { return OpenFileDialog() != nullptr; }, 60000))
                return;
            QFileDialog* dialog = OpenFileDialog();
            dialogOnTop = dialog->parentWidget() == &main;
            Click(button);
            Click(dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel));
        });
        G().Images.ComplaintImagePath = "previous.jpg";
        ChooseComplaintImage();
        cancelledByClick = !timedOut && G().Images.ComplaintImagePath.empty();

        QTimer::singleShot(0, &main, [&] {
            if (WaitUntil([] { return OpenFileDialog() != nullptr; }, 60000))
                main.done(0);
        });
        G().Images.ComplaintImagePath = "previous.jpg";
        ChooseComplaintImage();
        endedWithMain = !timedOut && G().Images.ComplaintImagePath.empty();
    });
    main.exec();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(dialogOnTop);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(cancelledByClick);
    EXPECT_TRUE(endedWithMain);
    EXPECT_EQ(OpenFileDialog(), nullptr);
}

} // namespace
