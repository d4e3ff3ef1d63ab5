/*
 * Tests reading saved image lists back from the settings file, and the restore that fills the
 * window's slots and previews from them. The set and other lists are kept as escaped, CR LF
 * separated lists of up to five paths, and the complaint image as written. StartRestoreProofImages
 * reads them on a worker, and its results reach the window only through the event loop, which is
 * when RestoreFinished turns true. SettingsReadHeld and DecodesHeld stop the worker before its
 * settings read or its first decode, so a choice, save or window close lands at a known point.
 */
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

#include "images/DecodeBudget.h"
#include "images/ProofImages.h"
#include "shell/MainWindow.h"
#include "base/TextSplit.h"
#include "images/Thumbnail.h"
#include "shell/Globals.h"
#include "base/ProfileFile.h"
#include "shell/Settings.h"
#include "support/FileDialogUser.h"
#include "support/ImageFixtures.h"
#include "support/SettingsReadHeld.h"
#include "support/TestSupport.h"
#include "base/ActivityLog.h"
#include "base/EventPump.h"
#include "base/TextCodec.h"

using namespace fixtures;

namespace {

// Five escaped CR LF pairs, the value an empty five-slot list is saved as: after clearing both
// lists and saving, both keys read back as exactly this.
const std::string FiveEmptyLines = "%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A";

// Writes a settings file as a user with an editor might, GB18030 on disk.
void WriteRawSettings(const QString& path, const std::string& body)
{
    // The section header is put in front so each case's body holds only key lines, and the whole
    // file goes to disk as GB18030 bytes.
    WriteFileBytes(path, ToGb18030("[peiz]\r\n" + body));
}

// The cases show that a seven-line list keeps its first five, that lower-case hex is unescaped,
// and that a last line without CR LF is still taken. Percent signs not followed by two hex digits
// stay as they are, and the complaint image's value is never unescaped.
TEST(SavedImageSets, ReadBackAsTheSettingsFileHoldsThem)
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath(QStringLiteral("cfg.ini"));
    const std::string chinese = "D:\\图片 新\\a%=b.jpg";
    // Each case gives one file body and the three values ReadImageSets must give back for it.
    struct Case {
        const char* what;
        std::string body; // empty: no file at all
        ImageSlots sets;
        ImageSlots others;
        std::string complaint;
    } cases[] = {
        {"no settings file", "", {}, {}, ""},
        {"five empty lines", "tt=" + FiveEmptyLines + "\r\nother=" + FiveEmptyLines + "\r\nts_img=\r\n", {}, {}, ""},
        {"two lines edited by hand", "tt=C%3A%5Ca%2Ejpg%0D%0AC%3A%5Cb%2Ejpg%0D%0A\r\n", {"C:\\a.jpg", "C:\\b.jpg"}, {}, ""},
        {"seven lines keep the first five",
         "other=1%0D%0A2%0D%0A3%0D%0A4%0D%0A5%0D%0A6%0D%0A7%0D%0A\r\n",
         {},
         {"1", "2", "3", "4", "5"},
         ""},
        {"lower-case hex", "tt=C%3a%5cimg%2ejpg%0d%0a\r\n", {"C:\\img.jpg"}, {}, ""},
        {"no final line end", "tt=a%0D%0Ab\r\n", {"a", "b"}, {}, ""},
        {"leading and inner empty lines", "tt=%0D%0Aa%0D%0A%0D%0Ab%0D%0A\r\n", {"", "a", "", "b"}, {}, ""},
        {"stray percent signs stay", "tt=C%3A%ZZx%0D%0A%4%0D%0Aend%\r\n", {"C:%ZZx", "%4", "end%"}, {}, ""},
        {"encoded Chinese path", "tt=" + EncodeSettingValue(chinese + "\r\n") + "\r\n", {chinese}, {}, ""},
        {"complaint image stored as is", "ts_img=" + chinese + "\r\n", {}, {}, chinese},
    };
    for (const Case& c : cases) {
        // Removing first means a case with an empty body finds no file at all, rather than the
        // previous case's.
        QFile::remove(cfg);
        if (!c.body.empty())
            WriteRawSettings(cfg, c.body);
        // A new ProgramSettings is made for each case, so each read is of the file just written.
        const SavedImageSets saved = ProgramSettings(FromQt(cfg)).ReadImageSets();
        EXPECT_EQ(saved.sets, c.sets) << c.what;
        EXPECT_EQ(saved.others, c.others) << c.what;
        EXPECT_EQ(saved.complaint, c.complaint) << c.what;
    }
}

TEST(SavedImageSets, SplittingAtLineEnds)
{
    using V = std::vector<std::string>;
    // An empty string gives no lines but a lone CR LF gives one empty line: a final CR LF ends the
    // last line rather than opening another, and a bare LF stays inside its line.
    EXPECT_EQ(SplitCrLf(""), V{});
    EXPECT_EQ(SplitCrLf("\r\n"), V{""});
    EXPECT_EQ(SplitCrLf("a\r\n\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitCrLf("a\nb\r\n"), V{"a\nb"}); // only CR LF separates
}

// w is the test's preview window; its Path, Setting, dir and window members place files, write
// settings keys and close the window.
struct Restore : ::testing::Test {
    // Saves both lists as five copies of one large picture, so the restore takes a
    // while; returns its path.
    std::string SaveSlowLists();
    PreviewWindow w;
};

// The set slots hold a real picture, a missing file, an empty slot, a text file named .jpg, and
// another empty slot. A missing file gets a black strip. The text file shows only the fill colour,
// but with the same yellow-green strip a real picture has.
TEST_F(Restore, FillsTheSetsAndDrawsTheirPreviews)
{
    const std::string complaint = WriteImage(w.Path("complaint.jpg"), Solid({30, 30}, Qt::red));
    const std::string set1 = WriteImage(w.Path("套图 1.jpg"), Solid({80, 20}, Qt::blue));
    const std::string missing = FromQt(w.Path("deleted.jpg"));
    const std::string notImage = FromQt(w.Path("notes.jpg"));
    WriteFileBytes(w.Path("notes.jpg"), "plain text");
    // Written as BMP under a .jpg name; its green preview shows that decoding does not go by the
    // file's extension.
    const std::string other1 = WriteImage(w.Path("other.jpg"), Solid({20, 20}, Qt::green), "BMP");
    const ImageSlots sets = {set1, missing, "", notImage, ""};
    const ImageSlots others = {other1, "", "", "", ""};
    std::string tt, other;
    for (const std::string& s : sets)
        tt += s + "\r\n";
    for (const std::string& s : others)
        other += s + "\r\n";
    // Every slot, empty ones included, is followed by CR LF before escaping, the same form the
    // program saves in.
    w.Setting("tt", EncodeSettingValue(tt));
    w.Setting("other", EncodeSettingValue(other));
    w.Setting("ts_img", complaint);

    // Results come only through posted events, so the test must wait on RestoreFinished rather
    // than check at once.
    StartRestoreProofImages();
    ASSERT_TRUE(WaitUntil(RestoreFinished));

    Globals& g = G();
    EXPECT_EQ(g.Images.SetImagePaths, sets);
    EXPECT_EQ(g.Images.OtherProofPaths, others);
    EXPECT_EQ(g.Images.ComplaintImagePath, complaint);

    // Point (22,10) lies inside the drawn picture, which is where the red of the complaint image
    // shows.
    QImage shown = Shown(g.ComplaintThumb);
    EXPECT_TRUE(Near(shown.pixelColor(22, 10), Qt::red));
    EXPECT_TRUE(StripIs(shown, YellowGreen));
    shown = Shown(g.SetThumbs[0]);
    EXPECT_TRUE(Near(shown.pixelColor(22, 10), Qt::blue));
    EXPECT_TRUE(StripIs(shown, YellowGreen));
    // A set slot is previewed without asking whether its file exists.
    EXPECT_TRUE(StripIs(Shown(g.SetThumbs[1]), Black));
    shown = Shown(g.SetThumbs[3]);
    EXPECT_EQ(shown.pixelColor(22, 10), g.SetThumbs[3].FillColour());
    EXPECT_TRUE(StripIs(shown, YellowGreen));
    shown = Shown(g.OtherThumbs[0]);
    EXPECT_TRUE(Near(shown.pixelColor(22, 10), Qt::green));
    // Empty slots leave their boxes blank.
    for (PictureBox* box : {&g.SetThumbs[2], &g.SetThumbs[4], &g.OtherThumbs[1], &g.OtherThumbs[4]})
        EXPECT_EQ(Shown(*box).pixelColor(22, 40), box->FillColour());
}

// The first window's scope ends before the second starts, so the settings file is all that joins
// them. Paths with spaces, '%', '=' and Chinese characters must survive escaping and come back
// unchanged.
TEST(RestoreAfterRestart, SavedSetsComeBack)
{
    QTemporaryDir keep;
    const std::string cfg = FromQt(keep.filePath(QStringLiteral("cfg.ini")));
    const std::string picture = WriteImage(keep.filePath(QStringLiteral("图 1 %=.jpg")), Solid({10, 10}, Qt::blue));
    const std::string deleted = FromQt(keep.filePath(QStringLiteral("deleted complaint.jpg")));
    const ImageSlots sets = {picture, "", "C:\\a b\\c=d%20.jpg", "", ""};
    const ImageSlots others = {"", "", "", "", picture};

    {
        PreviewWindow first;
        G().ConfigPath = cfg;
        G().Images.SetImagePaths = sets;
        G().Images.OtherProofPaths = others;
        G().Images.ComplaintImagePath = deleted;
        SaveSettings();
    }
    PreviewWindow second;
    G().ConfigPath = cfg;
    StartRestoreProofImages();
    ASSERT_TRUE(WaitUntil(RestoreFinished));
    EXPECT_EQ(G().Images.SetImagePaths, sets);
    EXPECT_EQ(G().Images.OtherProofPaths, others);
    // The complaint image's file is gone: no preview, but the path stays and is saved again.
    EXPECT_EQ(G().Images.ComplaintImagePath, deleted);
    EXPECT_EQ(Shown(G().ComplaintThumb).pixelColor(22, 40), G().ComplaintThumb.FillColour());
    EXPECT_TRUE(Near(Shown(G().OtherThumbs[4]).pixelColor(22, 10), Qt::blue));

    // Saving cleared lists writes five empty lines for each, not an empty value, while ts_img
    // keeps the deleted file's path.
    G().Images.SetImagePaths = {};
    G().Images.OtherProofPaths = {};
    SaveSettings();
    EXPECT_EQ(ReadProfileString(cfg, "peiz", "tt"), FiveEmptyLines);
    EXPECT_EQ(ReadProfileString(cfg, "peiz", "other"), FiveEmptyLines);
    EXPECT_EQ(ReadProfileString(cfg, "peiz", "ts_img"), deleted);
}

// Big enough that decoding takes a while, so the restore is still at work.
std::string NoisyJpeg(const QString& path)
{
    // Each pixel is fully opaque, with six random bits per colour channel over a fixed base
    // colour. The noise keeps the quality-95 JPEG from compressing well, so decoding 2400×1800
    // takes noticeable time.
    QImage image(2400, 1800, QImage::Format_RGB32);
    // A fixed seed draws the same picture on every run.
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0x3F3F3Fu) | 0x202080u;
    }
    return WriteImage(path, image, "JPEG", 95);
}

// Both lists name the same big file five times, giving ten slow decodes, plus one more when a test
// sets ts_img to it.
std::string Restore::SaveSlowLists()
{
    const std::string big = NoisyJpeg(w.Path("big.jpg"));
    std::string list;
    for (int i = 0; i < 5; ++i)
        list += big + "\r\n";
    w.Setting("tt", EncodeSettingValue(list));
    w.Setting("other", EncodeSettingValue(list));
    return big;
}

TEST_F(Restore, ClosingTheWindowWhileItRunsEndsItCleanly)
{
    const std::string big = SaveSlowLists();
    w.Setting("ts_img", big);

    StartRestoreProofImages();
    // Closing the window must end the restore at once: RestoreFinished turns true with no event
    // processed.
    EXPECT_FALSE(RestoreFinished()); // its end is only noted from the event loop
    w.window.reset(); // the boxes' widgets go with it
    EXPECT_TRUE(RestoreFinished());
    // The worker has been joined: whatever it queued must be gone with the restore.
    QCoreApplication::sendPostedEvents();
    ProcessEvents();
}

TEST_F(Restore, ASaveBeforeTheSetsArriveLeavesTheirSavedValuesAlone)
{
    // Written by hand: lower-case escapes and seven lines, which a rewrite of the sets would change.
    const std::string tt = "C%3a%5ca.jpg%0d%0a1%0D%0A2%0D%0A3%0D%0A4%0D%0A5%0D%0A6%0D%0A";
    const std::string other = "D%3A%5Cb.jpg%0D%0A";
    const std::string complaint = "D:\\c.jpg";
    w.Setting("ts_img", complaint);
    w.Setting("tt", tt);
    w.Setting("other", other);
    // Each key line is searched for with CR LF on both sides, so the value must match byte for
    // byte, lower-case escapes and the sixth and seventh lines included.
    const auto expectKept = [&](const char* when) {
        const QByteArray file = ReadFileBytes(w.Path("cfg.ini"));
        for (const std::string& line : {"\r\nts_img=" + complaint + "\r\n", "\r\ntt=" + tt + "\r\n",
                                        "\r\nother=" + other + "\r\n"})
            EXPECT_TRUE(file.contains(line.c_str())) << when << ": " << line << "\n" << file.constData();
    };

    StartRestoreProofImages();
    // No event has run: the worker's results cannot have reached the sets.
    ASSERT_TRUE(SaveSettings());
    expectKept("saved at once");
    w.window.reset(); // the restore ends with the window, its results never handed over
    ASSERT_TRUE(SaveSettings());
    expectKept("saved after the window went");
}

// Once the sets have arrived, a save writes them in the program's own form. "C%3a%5ca.jpg" becomes
// "C%3A%5Ca%2Ejpg", the list is cut to its first five lines, and other, empty on disk, becomes one
// path followed by four empty lines.
TEST_F(Restore, ASaveAfterTheSetsArrivedWritesThem)
{
    w.Setting("tt", "C%3a%5ca.jpg%0d%0a1%0D%0A2%0D%0A3%0D%0A4%0D%0A5%0D%0A6%0D%0A");
    StartRestoreProofImages();
    ASSERT_TRUE(WaitUntil(RestoreFinished));
    G().Images.OtherProofPaths[0] = "E:\\d.jpg";
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "tt"), "C%3A%5Ca%2Ejpg%0D%0A1%0D%0A2%0D%0A3%0D%0A4%0D%0A");
    EXPECT_EQ(ReadProfileString(G().ConfigPath, "peiz", "other"), "E%3A%5Cd%2Ejpg%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A");
}

// Each pipe path sits in all three places, and the restore must still end within 60 seconds. Pipe
// slots keep their paths but show only the fill colour with a black strip, as a missing file does,
// while the real picture after them still previews.
TEST_F(Restore, PathsThatNameAPipeGetTheNoPictureStripAndHoldNothingUp)
{
    const QString pipe = w.Path("pipe.jpg");
    MakePipe(pipe);
    const std::string pipePath = FromQt(pipe);
    const std::string picture = WriteImage(w.Path("set.jpg"), Solid({20, 20}, Qt::blue));
    w.Setting("tt", EncodeSettingValue(pipePath + "\r\n" + picture + "\r\n"));
    w.Setting("other", EncodeSettingValue(pipePath + "\r\n"));
    w.Setting("ts_img", pipePath);
    {
        PipeRescue rescue(pipe);
        StartRestoreProofImages();
        const bool finished = WaitUntil(RestoreFinished, 60000);
        // End is checked before finished, so a failed wait still reaches End first.
        ASSERT_TRUE(rescue.End());
        ASSERT_TRUE(finished);
    }
    Globals& g = G();
    EXPECT_EQ(g.Images.ComplaintImagePath, pipePath);
    EXPECT_EQ(g.Images.SetImagePaths, (ImageSlots{pipePath, picture, "", "", ""}));
    for (PictureBox* box : {&g.ComplaintThumb, &g.SetThumbs[0], &g.OtherThumbs[0]}) {
        EXPECT_EQ(Shown(*box).pixelColor(22, 10), box->FillColour());
        EXPECT_TRUE(StripIs(Shown(*box), Black));
    }
    EXPECT_TRUE(Near(Shown(g.SetThumbs[1]).pixelColor(22, 10), Qt::blue));

    // Closing the window while the restore is at the pipes waits for nothing.
    PipeRescue rescue(pipe);
    StartRestoreProofImages();
    // The set paths have been handed over by this point, while previews may still be at the pipes.
    // Closing the window there must not wait on them, and the rescue must end cleanly afterwards.
    ASSERT_TRUE(WaitUntil([] { return G().Images.AwaitingRestore().sets == false; }, 60000));
    w.window.reset();
    EXPECT_TRUE(rescue.End());
}

// Saves both lists as five copies of a small blue picture; returns the slots.
ImageSlots SaveBlueLists(const PreviewWindow& w)
{
    const std::string saved = WriteImage(w.Path("saved.jpg"), Solid({10, 10}, Qt::blue));
    std::string list;
    for (int i = 0; i < 5; ++i)
        list += saved + "\r\n";
    w.Setting("tt", EncodeSettingValue(list));
    w.Setting("other", EncodeSettingValue(list));
    // The same five slots the restore should hand over for both lists.
    return {saved, saved, saved, saved, saved};
}

// The user's choice is made while the settings read is held. The choice's own paths and previews
// must win for the sets, while the saved other list still arrives and is drawn in blue.
TEST_F(Restore, ASetChosenBeforeTheSettingsArriveKeepsItsFilesAndItsPreviews)
{
    const ImageSlots saved = SaveBlueLists(w);
    const std::string chosen = WriteImage(w.Path("chosen.jpg"), Solid({10, 10}, Qt::green));

    Globals& g = G();
    SettingsReadHeld held;
    StartRestoreProofImages();
    FileDialogUser user(w.dir.path(), {QStringLiteral("chosen.jpg")});
    ChooseSetImages();
    ASSERT_EQ(user.dialogs.size(), 1u);
    // The other list still being empty shows the settings had not been read when the choice came.
    ASSERT_EQ(g.Images.OtherProofPaths, ImageSlots{}) << "the choice came before the settings were read";
    held.Release();
    ASSERT_TRUE(WaitUntil(RestoreFinished));

    EXPECT_EQ(g.Images.SetImagePaths, (ImageSlots{chosen, "", "", "", ""}));
    EXPECT_EQ(g.Images.OtherProofPaths, saved);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(Near(Shown(g.OtherThumbs[k]).pixelColor(22, 10), Qt::blue)) << k;
    EXPECT_TRUE(Near(Shown(g.SetThumbs[0]).pixelColor(22, 10), Qt::green));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(Shown(g.SetThumbs[k]).pixelColor(22, 10), g.SetThumbs[k].FillColour()) << k;
}

// A run waits for the saved paths, not for the previews; a settings file that does
// not come within the limit is given up on once, with a line in the log.
TEST_F(Restore, AwaitingTheHandOverWaitsForThePathsAndGivesUpOnceAtItsLimit)
{
    const ImageSlots saved = SaveBlueLists(w);
    std::vector<std::string> log;
    SetLogSink([&log](const std::string& line) { log.push_back(line); });
    Globals& g = G();
    EXPECT_FALSE(g.Images.HandOverPending()) << "nothing started: nothing to wait for";
    EXPECT_TRUE(log.empty());

    {
        SettingsReadHeld held;
        StartRestoreProofImages();
        // The limit is set after the start and still governs this wait.
        g.Images.SetHandOverLimitMs(1000);
        EXPECT_TRUE(g.Images.HandOverPending());
        ASSERT_TRUE(WaitUntil([&g] { return !g.Images.HandOverPending(); }));
        // The first line is logged when waiting begins and the second when the one-second limit
        // gives up. After that no further wait or line follows, and the sets stay as the window
        // had them.
        EXPECT_EQ(log, (std::vector<std::string>{"  正在读出cfg.ini里的图片，请稍候",
                                                 "  cfg.ini里的图片1秒内没有读出，本次使用窗口里现有的图片"}));
        EXPECT_FALSE(g.Images.HandOverPending()) << "given up: no second wait";
        EXPECT_EQ(log.size(), 2u);
        EXPECT_EQ(g.Images.SetImagePaths, ImageSlots{});
    }

    log.clear();
    SettingsReadHeld held;
    StartRestoreProofImages();
    g.Images.SetHandOverLimitMs(60000);
    EXPECT_TRUE(g.Images.HandOverPending());
    // With a 60-second limit, releasing the read lets the hand-over finish, so only the first log
    // line appears and both lists get the saved slots.
    held.Release(); // the disk answers once the wait runs
    ASSERT_TRUE(WaitUntil([&g] { return !g.Images.HandOverPending(); }));
    EXPECT_EQ(g.Images.SetImagePaths, saved);
    EXPECT_EQ(g.Images.OtherProofPaths, saved);
    EXPECT_EQ(log, std::vector<std::string>{"  正在读出cfg.ini里的图片，请稍候"});
    SetLogSink({});
}

// Holds every decode turn of the program while it lives: a restore started meanwhile
// reads the settings and plans its previews, then waits before its first decode.
class DecodesHeld {
public:
    DecodesHeld()
    {
        // One DecodeTurn is held for each of the ConcurrentDecodes allowed, so while this object
        // lives no decode can start.
        for (int i = 0; i < ConcurrentDecodes; ++i)
            turns_.push_back(std::make_unique<DecodeTurn>());
    }
    // Clearing the vector destroys the turns, letting the restore's decodes proceed.
    void Release() { turns_.clear(); }

private:
    std::vector<std::unique_ptr<DecodeTurn>> turns_;
};

// The settings have been read and handed over while every decode is still held, so the choice
// comes between the paths arriving and the previews being drawn.
TEST_F(Restore, ASetChosenWhileItRunsKeepsItsFilesAndItsPreviews)
{
    const ImageSlots savedSlots = SaveBlueLists(w);
    // An empty file: its preview decodes nothing, so the choice needs no decode turn.
    WriteFileBytes(w.Path("chosen.jpg"), {});
    const std::string chosen = FromQt(w.Path("chosen.jpg"));

    Globals& g = G();
    DecodesHeld held;
    StartRestoreProofImages();
    // Waiting for SetImagePaths to equal the saved slots shows the hand-over happened while
    // decodes were held.
    ASSERT_TRUE(WaitUntil([&] { return g.Images.SetImagePaths == savedSlots; })) << "the settings were read";
    FileDialogUser user(w.dir.path(), {QStringLiteral("chosen.jpg")});
    ChooseSetImages();
    ASSERT_EQ(user.dialogs.size(), 1u);
    ASSERT_FALSE(RestoreFinished()) << "the choice was made while the restore still had every preview to draw";
    held.Release();
    ASSERT_TRUE(WaitUntil(RestoreFinished));

    EXPECT_EQ(g.Images.SetImagePaths, (ImageSlots{chosen, "", "", "", ""}));
    EXPECT_EQ(g.Images.OtherProofPaths, savedSlots);
    // The restore drew the set nobody chose, and none of the boxes the choice wiped.
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(Near(Shown(g.OtherThumbs[k]).pixelColor(22, 10), Qt::blue)) << k;
    // The chosen empty file shows only the fill colour but a yellow-green strip; the other set
    // boxes the choice emptied stay blank, not blue.
    const QImage first = Shown(g.SetThumbs[0]);
    EXPECT_EQ(first.pixelColor(22, 10), g.SetThumbs[0].FillColour());
    EXPECT_TRUE(StripIs(first, YellowGreen));
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(Shown(g.SetThumbs[k]).pixelColor(22, 10), g.SetThumbs[k].FillColour()) << k;
}

} // namespace
