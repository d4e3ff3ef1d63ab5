// `qorvix match` run as the user runs it: folders of pictures in, CSV out, without a display.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/PlantedCopies.h"
#include "support/TestSupport.h"

namespace {

// Fields start at -1 and CrashExit and are only replaced once the process finishes, so a run that
// hangs past the wait fails both the status and the exit-code checks instead of passing with
// zeros.
struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out, err;
};

// Runs the real program's match subcommand with the given arguments in the given folder and
// collects both output streams after it ends. Relative paths such as out.csv are resolved in that
// folder, and no display is available to the run.
Outcome RunMatch(const QStringList& args, const QString& dir)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing these three variables leaves no display to connect to, so any run that needed a
    // window system would fail here.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir);
    program.start(QStringLiteral(PICTREL_PROGRAM), QStringList{QStringLiteral("match")} + args);
    Outcome o;
    // The wait is up to five minutes. On timeout the untouched default Outcome comes back, and its
    // output buffers are empty.
    if (!program.waitForFinished(300000))
        return o;
    return {program.exitCode(), program.exitStatus(), program.readAllStandardOutput(), program.readAllStandardError()};
}

// Each k gives its own 700 by 700 scene from seed 2000+k, so Original(0) and Original(1) differ
// from each other and from Scene(5).
QImage Original(int k)
{
    return planted::Scene(2000 + static_cast<quint32>(k), QSize(700, 700));
}

// The parent folders are made first because paths like more/b.jpg and deeper/4-cropped.bmp name
// subfolders that do not exist yet.
void Save(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    WriteFileBytes(path, bytes);
}

// Starts with the UTF-8 byte order mark and ends with CR LF, and is compared byte for byte against
// the file's start.
const QByteArray Header = "\xEF\xBB\xBF候选图片,原图,相似度,结论,说明\r\n";

TEST(MatchCommand, WritesOneRowPerCandidateInTheRunReportsCsvForm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString originals = dir.filePath(QStringLiteral("原图"));
    Save(originals + QStringLiteral("/a.png"), planted::Encoded(Original(0), "PNG"));
    Save(originals + QStringLiteral("/more/b.jpg"), planted::Encoded(Original(1), "JPEG", 90));
    const QString candidates = dir.filePath(QStringLiteral("candidates"));
    // Found in the folder and below it, in name order; other files are passed over.
    Save(candidates + QStringLiteral("/1 copy, mirrored.jpg"), planted::Encoded(planted::Mirrored(Original(1)), "JPEG", 80));
    Save(candidates + QStringLiteral("/2-unrelated.WEBP"), planted::Encoded(planted::Scene(5, QSize(600, 600)), "WEBP"));
    Save(candidates + QStringLiteral("/3-broken.png"), QByteArray("not a picture"));
    Save(candidates + QStringLiteral("/deeper/4-cropped.bmp"),
         planted::Encoded(planted::Cropped(Original(0), QRectF(0, 0, 0.7, 0.7)), "BMP"));
    Save(candidates + QStringLiteral("/notes.txt"), QByteArray("links"));

    // The --csv value is relative, so it lands in dir, which is where the file is read back from
    // below.
    const Outcome o = RunMatch({QStringLiteral("--originals"), originals, QStringLiteral("--candidates"), candidates,
                                QStringLiteral("--csv"), QStringLiteral("out.csv")},
                               dir.path());
    ASSERT_EQ(o.status, QProcess::NormalExit);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(o.out.isEmpty());
    const QByteArray csv = ReadFileBytes(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(csv.startsWith(Header)) << csv.toStdString();
    // Four candidates are read (notes.txt is passed over), and splitting on LF leaves a fifth,
    // empty piece after the final CR LF.
    QList<QByteArray> rows = csv.mid(Header.size()).split('\n');
    ASSERT_EQ(rows.size(), 5) << csv.toStdString();
    EXPECT_TRUE(rows.takeLast().isEmpty()); // the file ends with its last row's CR LF
    for (const QByteArray& row : rows)
        EXPECT_TRUE(row.endsWith('\r')) << row.toStdString();
    const QByteArray a = originals.toUtf8() + "/a.png", b = originals.toUtf8() + "/more/b.jpg";
    const QByteArray c = candidates.toUtf8();
    // The note is free text; the fields before it are exact.
    const QByteArray expected[] = {
        "\"" + c + "/1 copy, mirrored.jpg\"," + b + ",",
        c + "/2-unrelated.WEBP,,",
        c + "/3-broken.png,,0,无法读取,",
        c + "/deeper/4-cropped.bmp," + a + ",",
    };
    // Only prefixes are compared. Row 0 is quoted because its name holds a comma. The unrelated
    // row has an empty original, and the broken one has similarity 0 with the verdict that it
    // cannot be read.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(rows[i].startsWith(expected[i])) << rows[i].toStdString();
    EXPECT_TRUE(rows[0].contains(",盗图,") && rows[0].contains("镜像")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(",无关,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[3].contains(",盗图,") && rows[3].contains("裁剪")) << rows[3].toStdString();

    // Without --csv the same table goes to standard output; no progress off a terminal.
    const Outcome toStdout = RunMatch({QStringLiteral("--candidates"), candidates, QStringLiteral("--originals"),
                                       originals + QStringLiteral("/a.png"), b},
                                      dir.path());
    // The options come in the other order here, and the originals are given as one file plus a
    // positional path, yet the bytes must equal the CSV file: flag order does not matter, and
    // files count the same as folders.
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_EQ(toStdout.out, csv);
    EXPECT_TRUE(toStdout.err.isEmpty()) << toStdout.err.toStdString();

    // Both runs prepared the two originals once, in the data directory's cache.
    const QDir cache(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Morvane/MorvanePictrel/match-cache"));
    // Both runs share the test's XDG_DATA_HOME. Exactly two entries means the second run reused
    // what the first had prepared rather than adding more.
    EXPECT_EQ(cache.entryList(QDir::Files).size(), 2) << cache.path().toStdString();
}

// Originals with almost no detail (one edge, a plain sky) are matched, and named on
// standard error: the seller learns which pictures cannot be protected.
TEST(MatchCommand, NamesTheOriginalsTooPlainToBeMatched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString originals = dir.filePath(QStringLiteral("原图"));
    const QString edge = originals + QStringLiteral("/插画.png"), sky = originals + QStringLiteral("/sky.jpg");
    Save(originals + QStringLiteral("/busy.png"), planted::Encoded(Original(0), "PNG"));
    // The plain kinds get seeds 500 and 502, apart from the 2000-based busy original, so each
    // original is a distinct picture.
    Save(edge, planted::Encoded(planted::PlainPicture(500, QSize(600, 600), planted::PlainKind::WavyEdge), "PNG"));
    Save(sky, planted::Encoded(planted::PlainPicture(502, QSize(600, 600), planted::PlainKind::Sky), "JPEG", 90));
    const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
    Save(copy, planted::Encoded(planted::Resized(Original(0), 0.8), "JPEG", 80));

    // The candidates argument here is a single file, not a folder.
    const Outcome o = RunMatch({QStringLiteral("--originals"), originals, QStringLiteral("--candidates"), copy}, dir.path());
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    // Plain originals produce warnings on standard error but still exit with 0, and the busy
    // original's copy is still reported as a theft.
    EXPECT_TRUE(o.out.contains(",盗图,")) << o.out.toStdString();
    // In the originals' order, one line each, the busy one not among them.
    EXPECT_EQ(o.err, "qorvix match：这张原图几乎没有细节，找不到它的盗图：" + sky.toUtf8() +
                         "\nqorvix match：这张原图几乎没有细节，找不到它的盗图：" + edge.toUtf8() + "\n");
}

TEST(MatchCommand, BadUsageShowsTheUsageOnErrorAndExitsWithTwo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("a.png"));
    Save(picture, planted::Encoded(Original(0), "PNG"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    Save(text, QByteArray("links"));
    // Help alone exits with 0 and writes to standard output. That text is kept to check the tail
    // of every error below.
    const Outcome help = RunMatch({QStringLiteral("--help")}, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    const QByteArray usage = help.out;
    EXPECT_TRUE(usage.startsWith("用法：qorvix match --originals")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("候选图片,原图,相似度,结论,说明")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("1 无法准备原图或无法写入结果")) << usage.toStdString();

    // Each case is bad usage: nothing given, one side missing, an option with no value, a trailing
    // --csv, an unknown flag, a stray word, a path that does not exist, and originals with no
    // readable picture.
    const QStringList cases[] = {
        {},
        {QStringLiteral("--originals"), picture},
        {QStringLiteral("--candidates"), picture},
        {QStringLiteral("--originals"), QStringLiteral("--candidates"), picture},
        {QStringLiteral("--originals"), picture, QStringLiteral("--candidates"), picture, QStringLiteral("--csv")},
        {QStringLiteral("--originals"), picture, QStringLiteral("--candidates"), picture, QStringLiteral("--fast")},
        {QStringLiteral("stray"), QStringLiteral("--originals"), picture, QStringLiteral("--candidates"), picture},
        {QStringLiteral("--originals"), dir.filePath(QStringLiteral("missing")), QStringLiteral("--candidates"), picture},
        {QStringLiteral("--originals"), text, QStringLiteral("--candidates"), picture}, // no readable original
    };
    // Each bad case must exit normally with 2, print nothing to standard output, and put a
    // prefixed message on standard error followed by the exact help text.
    for (const QStringList& args : cases) {
        const Outcome o = RunMatch(args, dir.path());
        const std::string name = args.join(' ').toStdString();
        EXPECT_EQ(o.status, QProcess::NormalExit) << name;
        EXPECT_EQ(o.exitCode, 2) << name;
        EXPECT_TRUE(o.out.isEmpty()) << name;
        EXPECT_TRUE(o.err.startsWith("qorvix match：")) << o.err.toStdString();
        EXPECT_TRUE(o.err.endsWith(usage)) << o.err.toStdString();
    }
}

} // namespace
