/*
 * Tests the three image choosers by standing a scripted FileDialogUser in for the person at the
 * dialog; it records each dialog it sees and answers with the names it was given. Each test writes
 * solid pictures into the PreviewWindow's folder, runs ChooseSetImages, ChooseOtherProofs or
 * ChooseComplaintImage, then checks the paths kept in G().Images and the thumbnails drawn in
 * G().SetThumbs, OtherThumbs and ComplaintThumb. One test follows the folder the dialog opens in
 * and the folder remembered in cfg.ini. The last finds the visible QFileDialog itself under a
 * modeless window and drives it from nested single-shot timers.
 */
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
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
#include "base/EventPump.h"
#include "base/TextCodec.h"

using namespace fixtures;

namespace {

struct Choosing : ::testing::Test {
    PreviewWindow w;

    // Writes a 12 by 12 picture of one colour under the window's folder and returns the path
    // WriteImage gives back.
    std::string Picture(const char* name, QColor colour) const
    {
        return WriteImage(w.Path(QString::fromUtf8(name)), Solid({12, 12}, colour));
    }
    // The path form the choosers are expected to store: native separators passed through FromQt,
    // so it compares equal to the strings in G().Images.
    std::string Native(const char* name) const
    {
        return FromQt(QDir::toNativeSeparators(w.Path(QString::fromUtf8(name))));
    }
};

// Checks the one dialog recorded: its title, the three filters with *.jpg selected, the file mode
// and a non-modal opening. A failed size ASSERT returns from this helper only, not from the
// calling test.
void ExpectTheImageDialog(const std::vector<FileDialogUser::Seen>& dialogs, const char* title,
                          QFileDialog::FileMode mode)
{
    ASSERT_EQ(dialogs.size(), 1u);
    const FileDialogUser::Seen& seen = dialogs[0];
    EXPECT_EQ(seen.title, QString::fromUtf8(title));
    EXPECT_EQ(seen.filters, (QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                         QString::fromUtf8("图片 (*.jpg *.jpeg *.png)")}));
    EXPECT_EQ(seen.selectedFilter, QStringLiteral("*.jpg"));
    EXPECT_EQ(seen.mode, mode);
    EXPECT_EQ(seen.modality, Qt::NonModal);
}

TEST_F(Choosing, SevenSetImagesFillTheFiveSlotsInDialogOrder)
{
    // Seven names in reverse alphabetical order, so a sorted result would differ from dialog
    // order; only the first five fit the five slots.
    const char* names[] = {"g.jpg", "f.jpg", "e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"};
    QStringList typed;
    for (const char* n : names) {
        Picture(n, Qt::blue);
        typed << QString::fromUtf8(n);
    }
    FileDialogUser user(w.dir.path(), typed);
    ChooseSetImages();

    ExpectTheImageDialog(user.dialogs, "请选择 2-5个", QFileDialog::ExistingFiles);
    EXPECT_EQ(G().Images.SetImagePaths, (ImageSlots{Native("g.jpg"), Native("f.jpg"), Native("e.jpg"), Native("d.jpg"),
                                             Native("c.jpg")}));
    EXPECT_EQ(G().Images.OtherProofPaths, ImageSlots{});
    for (PictureBox& box : G().SetThumbs) {
        const QImage shown = Shown(box);
        // Each box shows the blue picture at (22,10), and its strip is YellowGreen.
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
    // Three slots are filled first, so the later single choice has slots 1 to 2 still holding
    // paths that it must clear.
    ASSERT_EQ(G().Images.OtherProofPaths[2], Native("3.jpg"));

    user.Choose(w.dir.path(), {QStringLiteral("single.jpg")});
    ChooseOtherProofs();
    EXPECT_EQ(G().Images.OtherProofPaths, (ImageSlots{Native("single.jpg"), "", "", "", ""}));
    EXPECT_TRUE(Near(Shown(G().OtherThumbs[0]).pixelColor(22, 10), Qt::green));
    // Boxes 1 to 4 are read at two points against their fill colour, so none of them still shows
    // an earlier blue picture.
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

    // An empty answer is a Cancel; the dialog still opened, which is why two dialogs are recorded.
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
    // AnyFile mode lets a name that does not exist yet be typed, which the last step of this test
    // relies on.
    ExpectTheImageDialog(user.dialogs, "请选择 1个", QFileDialog::AnyFile);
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
    // A typed name with no file behind it gets a Black strip.
    EXPECT_TRUE(StripIs(typed, Black));
}

// The user's Pictures folder as the desktop names it (user-dirs.dirs), for as long as the object lives.
struct PicturesFolder {
    QString path;
    // Writes user-dirs.dirs under XDG_CONFIG_HOME, which is where QStandardPaths looks up the
    // Pictures folder on Linux; the destructor removes the file so later tests no longer see this
    // folder.
    QString userDirs = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/user-dirs.dirs");
    explicit PicturesFolder(QString folder) : path(std::move(folder))
    {
        QDir().mkpath(path);
        WriteFileBytes(userDirs, "XDG_PICTURES_DIR=\"" + QFile::encodeName(path) + "\"\n");
    }
    ~PicturesFolder() { QFile::remove(userDirs); }
};

TEST_F(Choosing, TheDialogOpensWhereTheLastImageCameFromElseInPicturesElseHome)
{
    const PicturesFolder pictures(w.Path(QString::fromUtf8("我的图片")));
    const QString first = w.Path(QString::fromUtf8("店铺 图")), second = w.Path(QStringLiteral("second"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    for (const char* name : {"店铺 图/a.jpg", "second/x.jpg", "second/y.jpg"})
        Picture(name, Qt::blue);
    // An existing file with CRLF lines and two other sections, so the test can show the new
    // section is appended without changing these bytes.
    const QByteArray before = "[peiz]\r\nmy_line=abc\r\n\r\n[hosts]\r\nservice=127.0.0.1:9\r\n";
    WriteFileBytes(w.Path(QStringLiteral("cfg.ini")), before);
    const auto remembered = [] { return ReadProfileString(G().ConfigPath, "dialogs", "last_image_folder"); };

    // Nothing remembered yet: the Pictures folder. The choice's folder is added in a
    // section of its own; every byte the file had stays.
    FileDialogUser user(first, {QStringLiteral("a.jpg")});
    ChooseComplaintImage();
    ASSERT_EQ(user.dialogs.size(), 1u);
    EXPECT_EQ(user.dialogs[0].directory, pictures.path);
    // The remembered folder is written as GB18030 bytes; the first folder has CJK and a blank in
    // its name to exercise that encoding.
    EXPECT_EQ(ReadFileBytes(w.Path(QStringLiteral("cfg.ini"))),
              before + "[dialogs]\r\nlast_image_folder=" + ToGb18030(FromQt(first)) + "\r\n");

    // The remembered folder, for the lists too; a choice there moves it on.
    user.Choose(second, {QStringLiteral("x.jpg"), QStringLiteral("y.jpg")});
    ChooseSetImages();
    ASSERT_EQ(user.dialogs.size(), 2u);
    // The set-image dialog opens in the folder remembered from the complaint image, and its choice
    // in second then replaces what is remembered.
    EXPECT_EQ(user.dialogs[1].directory, first);
    EXPECT_EQ(remembered(), FromQt(second));

    // A remembered folder that is gone: Pictures again. A cancel remembers nothing.
    ASSERT_TRUE(QDir(second).removeRecursively());
    user.Choose(first, {});
    ChooseOtherProofs();
    ASSERT_EQ(user.dialogs.size(), 3u);
    EXPECT_EQ(user.dialogs[2].directory, pictures.path);
    // The Cancel leaves the remembered value pointing at the removed folder.
    EXPECT_EQ(remembered(), FromQt(second));

    // No Pictures folder either: the home folder, never the program's.
    ASSERT_TRUE(QDir(pictures.path).removeRecursively());
    // The scripted user still cancels, so the remembered value stays as it was.
    ChooseOtherProofs();
    ASSERT_EQ(user.dialogs.size(), 4u);
    EXPECT_EQ(user.dialogs[3].directory, QDir::homePath());
    EXPECT_NE(user.dialogs[3].directory, QCoreApplication::applicationDirPath());
}

// Sends press and release to the window handle at the widget's centre rather than to the widget,
// so the events go through Qt's window routing, where a window blocked by a modal dialog would
// drop them and leave clicks at 0.
void Click(QWidget* widget)
{
    QWindow* window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(window, &release);
}

// Returns the first visible top-level QFileDialog, or nullptr when none is open.
QFileDialog* OpenFileDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The program's main window runs in a loop of its own, shown modeless; the file dialog it
// opens sits over it, must neither be blocked by it nor block it, and must end when the
// main window ends.
TEST_F(Choosing, TheMainWindowStaysUsableAndClosingItEndsTheDialog)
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

    // The seller works in it: it is the active window when a link of it is clicked.
    QEventLoop loop;
    // The loop ends when main finishes, either from the second step or from the watchdog.
    QObject::connect(&main, &QDialog::finished, &loop, &QEventLoop::quit);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &main; }));

    // The outer timer runs inside loop. Each inner timer is posted before the chooser call that
    // waits on the dialog, so it fires from within that wait and finds the dialog open; posted
    // after the call, it would fire only once the dialog had ended.
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(0, &main, [&] {
            if (!WaitUntil([] { return OpenFileDialog() != nullptr; }, 60000))
                return;
            QFileDialog* dialog = OpenFileDialog();
            // A dialog parented to main sits over it.
            dialogOnTop = dialog->parentWidget() == &main;
            // The button click has to reach main while the dialog is open; clicks being 1 shows
            // main was not blocked. Only then is Cancel pressed.
            Click(button);
            Click(dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel));
        });
        G().Images.ComplaintImagePath = "previous.jpg";
        ChooseComplaintImage();
        // An empty path after the call shows the dialog was cancelled; timedOut rules out the
        // watchdog's reject as the cause.
        cancelledByClick = !timedOut && G().Images.ComplaintImagePath.empty();

        QTimer::singleShot(0, &main, [&] {
            if (WaitUntil([] { return OpenFileDialog() != nullptr; }, 60000)) {
                QuitProgram(); // as the main window's close handler ends the program
                main.done(0);
            }
        });
        G().Images.ComplaintImagePath = "previous.jpg";
        ChooseComplaintImage();
        // An empty path here means the dialog ended along with the main window instead of keeping
        // the previous value.
        endedWithMain = !timedOut && G().Images.ComplaintImagePath.empty();
    });
    loop.exec();
    // Clears the quit request made by QuitProgram so that it does not reach the tests that follow.
    ResetQuitRequest();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(dialogOnTop);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(cancelledByClick);
    EXPECT_TRUE(endedWithMain);
    // Neither run leaves a file dialog open.
    EXPECT_EQ(OpenFileDialog(), nullptr);
}

} // namespace
