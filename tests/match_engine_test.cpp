// The matching engine on a small labelled set made in the test: copies of three
// originals made the ways other shops make them, pictures that share only the seller's
// mark or a small patch with an original, unrelated pictures, and hostile files; the
// cache of prepared originals; the index and the parallel loop the engine stands on.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>
#include <tuple>

#include "find/MatchEngineKeeper.h"
#include "match/FeatureIndex.h"
#include "match/MatchEngine.h"
#include "match/ParallelLoop.h"
#include "support/ImageFixtures.h"
#include "support/PlantedCopies.h"
#include "support/TestSupport.h"

namespace {

const QString Seller = QStringLiteral("莫尔凡旗舰店");

// Two busy pictures, and a product on a plain ground: there the seller's mark is a good
// part of all the picture shows.
QImage Original(int k)
{
    const QImage scene = planted::Scene(1000 + static_cast<quint32>(k), QSize(800, 800));
    if (k != 2)
        return planted::Marked(scene, Seller);
    QImage product(800, 800, QImage::Format_RGB32);
    product.fill(QColor(236, 236, 232));
    QPainter painter(&product);
    painter.drawImage(QPoint(240, 200), scene.copy(0, 0, 320, 320));
    painter.end();
    return planted::Marked(product, Seller);
}

QByteArray Jpeg(const QImage& picture)
{
    return planted::Encoded(picture, "JPEG", 85);
}

class MatchEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        engine = new MatchEngine;
        QList<PictureInput> inputs;
        for (int k = 0; k < 3; ++k)
            inputs.append({QStringLiteral("original-%1.png").arg(k), planted::Encoded(Original(k), "PNG")});
        engine->SetOriginals(inputs).waitForFinished();
    }
    static void TearDownTestSuite()
    {
        delete engine;
        engine = nullptr;
    }

    static QList<MatchResult> Judge(const QList<QByteArray>& pictures)
    {
        QList<PictureInput> inputs;
        for (int i = 0; i < pictures.size(); ++i)
            inputs.append({QStringLiteral("candidate-%1").arg(i), pictures[i]});
        QFuture<MatchResult> future = engine->Match(inputs);
        future.waitForFinished();
        return future.results();
    }

    static MatchEngine* engine;
};

MatchEngine* MatchEngineTest::engine = nullptr;

struct Case {
    const char* kind;
    QByteArray bytes;
    Verdict verdict;
    int original;     // for copies
    const char* note; // a word the note must hold; null: any note
};

TEST_F(MatchEngineTest, EachKindOfPictureGetsItsVerdict)
{
    const QList<QImage> others{planted::Scene(7, QSize(600, 600)), planted::Scene(8, QSize(600, 600)),
                               planted::Scene(9, QSize(600, 600))};
    const QByteArray jpeg = Jpeg(Original(1));
    const std::vector<Case> cases{
        {"another format", planted::Encoded(Original(0), "WEBP", 60), Verdict::Copy, 0, "相同区域占原图"},
        {"resized", Jpeg(planted::Resized(Original(1), 0.45)), Verdict::Copy, 1, "缩放"},
        {"cropped", Jpeg(planted::Cropped(Original(2), QRectF(0.1, 0.05, 0.6, 0.6))), Verdict::Copy, 2, "裁剪"},
        {"framed", Jpeg(planted::Framed(Original(0), 0.1, Qt::white)), Verdict::Copy, 0, "加边框"},
        {"mirrored", Jpeg(planted::Mirrored(Original(1))), Verdict::Copy, 1, "镜像"},
        {"tinted", Jpeg(planted::Tinted(Original(2), Qt::red, 0.3, 0.1)), Verdict::Copy, 2, nullptr},
        {"rotated", Jpeg(planted::Rotated(Original(0), 8)), Verdict::Copy, 0, "旋转"},
        {"another shop's watermark", Jpeg(planted::Stamped(Original(1), QStringLiteral("好物优选店"))), Verdict::Copy, 1, nullptr},
        {"price banner", Jpeg(planted::PriceBanner(Original(2), QStringLiteral("¥ 99"))), Verdict::Copy, 2, nullptr},
        {"collage", Jpeg(planted::Collage(Original(0), others, 3)), Verdict::Copy, 0, "拼图"},
        {"screenshot", Jpeg(planted::Screenshot(Original(1))), Verdict::Copy, 1, "拼图"},
        {"mirrored crop", Jpeg(planted::Mirrored(planted::Cropped(Original(2), QRectF(0.3, 0.3, 0.65, 0.65)))),
         Verdict::Copy, 2, "镜像"},
        {"a small copy, as a listing shows it", Jpeg(planted::Resized(Original(0), 0.3)), Verdict::Copy, 0, "缩放"},
        {"only the seller's mark", Jpeg(planted::Marked(planted::Scene(20, QSize(800, 800)), Seller)), Verdict::Unrelated,
         -1, "未发现"},
        // A flat evening sky and a strip of land, the seller's mark in another corner,
        // turned and larger: the mark and the sky are no evidence.
        {"only the seller's mark, on a flat sky", Jpeg(planted::MarkedAt(
             planted::FlatScene(23, QSize(900, 700), planted::FlatKind::Sky, planted::Scene(24, QSize(600, 200))), Seller,
             QPointF(0.2, 0.12), 1.3, -12)), Verdict::Unrelated, -1, "未发现"},
        {"only the seller's mark, on a studio background", Jpeg(planted::Marked(
             planted::FlatScene(25, QSize(800, 800), planted::FlatKind::Studio, planted::Scene(26, QSize(300, 300))), Seller)),
         Verdict::Unrelated, -1, "未发现"},
        {"only a small patch", Jpeg(planted::Pasted(planted::Scene(21, QSize(800, 800)), Original(0),
                                                    QRectF(0.3, 0.2, 0.25, 0.25), QPointF(0.5, 0.1))),
         Verdict::Unrelated, -1, "未发现"},
        {"unrelated", Jpeg(planted::Scene(22, QSize(700, 900))), Verdict::Unrelated, -1, "未发现"},
        {"a sliver", Jpeg(planted::Scene(27, QSize(900, 3))), Verdict::Unrelated, -1, "未发现"},
        {"decompression bomb header", fixtures::HugeHeaderPng(), Verdict::Unreadable, -1, "过大"},
        {"truncated", jpeg.left(jpeg.size() / 2), Verdict::Unreadable, -1, "不完整"},
        {"not a picture", QByteArray("<html><body>not a picture</body></html>"), Verdict::Unreadable, -1, "不是"},
        {"empty", QByteArray(), Verdict::Unreadable, -1, "空"},
    };
    QList<QByteArray> pictures;
    for (const Case& c : cases)
        pictures.append(c.bytes);
    const QList<MatchResult> results = Judge(pictures);
    ASSERT_EQ(results.size(), static_cast<qsizetype>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const MatchResult& r = results[static_cast<qsizetype>(i)];
        const std::string seen = std::string(VerdictText(r.verdict)) + " " + std::to_string(r.similarity) + " " +
                                 r.note.toStdString();
        EXPECT_EQ(r.candidate, static_cast<int>(i)) << c.kind;
        EXPECT_EQ(r.verdict, c.verdict) << c.kind << ": " << seen;
        if (c.note) {
            EXPECT_TRUE(r.note.contains(QString::fromUtf8(c.note))) << c.kind << ": " << seen;
        }
        EXPECT_TRUE(r.similarity >= 0 && r.similarity <= 100) << c.kind;
        if (c.verdict == Verdict::Copy) {
            EXPECT_EQ(r.original, c.original) << c.kind;
            EXPECT_EQ(r.originalName, QStringLiteral("original-%1.png").arg(c.original)) << c.kind;
            EXPECT_GE(r.similarity, 50) << c.kind << ": " << seen;
        } else {
            EXPECT_EQ(r.original, -1) << c.kind;
            EXPECT_TRUE(r.originalName.isEmpty()) << c.kind;
            EXPECT_TRUE(r.candidateRegion.isEmpty()) << c.kind;
        }
    }
}

// The common region is where the copy took it from, in each picture's own pixels, also
// when the copy is mirrored.
TEST_F(MatchEngineTest, TheRegionIsFoundInBothPictures)
{
    // The right half of original 0, at half size, mirrored or not.
    const QImage half = planted::Resized(planted::Cropped(Original(0), QRectF(0.5, 0, 0.5, 1)), 0.5);
    const QList<MatchResult> results = Judge({Jpeg(half), Jpeg(planted::Mirrored(half))});
    for (const MatchResult& r : results) {
        ASSERT_EQ(r.verdict, Verdict::Copy) << r.note.toStdString();
        const QRectF inOriginal = r.originalRegion.boundingRect();
        EXPECT_GE(inOriginal.left(), 400 - 40) << r.candidate;
        EXPECT_LE(inOriginal.right(), 800 + 1) << r.candidate;
        EXPECT_GE(inOriginal.width() * inOriginal.height(), 0.5 * 400 * 800) << r.candidate;
        const QRectF inCandidate = r.candidateRegion.boundingRect();
        EXPECT_TRUE(QRectF(-20, -20, 240, 440).contains(inCandidate)) << r.candidate;
        EXPECT_GE(inCandidate.width() * inCandidate.height(), 0.5 * 200 * 400) << r.candidate;
    }
}

// On one thread the candidates are judged one after another: once the first result is
// in, cancelling leaves most of the others unjudged.
TEST(MatchEngineCancel, CancellingStopsTheCandidatesNotYetStarted)
{
    MatchSettings settings;
    settings.threads = 1;
    MatchEngine engine(settings);
    engine.SetOriginals({{QStringLiteral("original"), planted::Encoded(Original(0), "PNG")}});
    QList<PictureInput> inputs;
    const QByteArray copy = Jpeg(planted::Resized(Original(0), 0.7));
    constexpr int Count = 100;
    for (int i = 0; i < Count; ++i)
        inputs.append({QStringLiteral("candidate-%1").arg(i), copy});
    QFuture<MatchResult> future = engine.Match(inputs);
    ASSERT_TRUE(WaitUntil([&] { return future.resultCount() > 0 || future.isFinished(); }, 120000));
    future.cancel();
    future.waitForFinished();
    const int judged = engine.CandidatesJudged();
    EXPECT_GE(judged, 1);
    EXPECT_LE(judged, Count / 2 + 1) << "the candidates went on after the cancel";
}

// A window closed while a large catalogue is prepared: the engine goes at once, leaving
// the rest of the originals unprepared, instead of holding the window until all are done.
TEST(MatchEngineCancel, AnEngineGoneMidPreparationStopsPreparing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("match-cache"));
    constexpr int Count = 40;
    QList<PictureInput> inputs;
    for (int k = 0; k < Count; ++k)
        inputs.append({QStringLiteral("original-%1.png").arg(k),
                       planted::Encoded(planted::Scene(2000 + static_cast<quint32>(k), QSize(700, 700)), "PNG")});
    const auto prepared = [&] { return QDir(cache).entryList(QDir::Files).size(); };
    {
        MatchSettings settings;
        settings.threads = 1;
        MatchEngine engine(settings, cache);
        engine.SetOriginals(inputs);
        ASSERT_TRUE(WaitUntil([&] { return prepared() > 0; }, 120000));
    }
    const qsizetype atEnd = prepared();
    EXPECT_LT(atEnd, Count) << "the engine's end waited for every original";
}

TEST(MatchEngineOriginals, AnUnreadableOriginalIsSaidSoAndTheOthersAreUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(Original(0).save(good));
    MatchEngine engine;
    engine.SetOriginals({{good, std::nullopt},
                         {dir.filePath(QStringLiteral("missing.jpg")), std::nullopt},
                         {QStringLiteral("bytes"), QByteArray("not a picture")}})
        .waitForFinished();
    const auto originals = engine.Originals();
    ASSERT_TRUE(originals);
    ASSERT_EQ(originals->Originals().size(), 3u);
    EXPECT_TRUE(originals->Originals()[0].problem.isEmpty());
    EXPECT_EQ(originals->Originals()[1].problem, QStringLiteral("文件不存在"));
    EXPECT_FALSE(originals->Originals()[2].problem.isEmpty());
    EXPECT_EQ(originals->ReadableCount(), 1);
    const QList<OriginalProblem> problems = engine.Problems();
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems[0].original, 1);
    EXPECT_EQ(problems[0].problem, QStringLiteral("文件不存在"));
    EXPECT_EQ(problems[1].name, QStringLiteral("bytes"));

    QFuture<MatchResult> future = engine.Match({{QStringLiteral("copy"), Jpeg(planted::Mirrored(Original(0)))}});
    future.waitForFinished();
    EXPECT_EQ(future.resultAt(0).verdict, Verdict::Copy);
    EXPECT_EQ(future.resultAt(0).originalName, good);
}

// Candidates asked for while the originals are still being prepared take the engine's
// threads and wait for them; the preparation must still get done, however few threads
// the machine gives the engine.
TEST(MatchEngineOriginals, CandidatesAskedForAtOnceWaitForTheOriginalsOnAnyNumberOfThreads)
{
    for (const int threads : {1, 2, 3}) {
        MatchSettings settings;
        settings.threads = threads;
        auto* engine = new MatchEngine(settings);
        QList<PictureInput> originals, candidates;
        for (int k = 0; k < 3; ++k)
            originals.append({QStringLiteral("original-%1.png").arg(k), planted::Encoded(Original(k), "PNG")});
        for (int i = 0; i < 8; ++i)
            candidates.append({QStringLiteral("candidate-%1").arg(i), Jpeg(planted::Resized(Original(i % 3), 0.8))});
        engine->SetOriginals(originals);
        QFuture<MatchResult> future = engine->Match(candidates);
        if (!WaitUntil([&] { return future.isFinished(); }, 180000)) {
            // The engine's threads wait on each other: nothing would end this process.
            std::fprintf(stderr, "matching on %d threads never ended\n", threads);
            std::_Exit(1);
        }
        ASSERT_EQ(future.resultCount(), 8) << threads;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(future.resultAt(i).verdict, Verdict::Copy) << threads << " " << i;
        delete engine;
    }
}

// Candidates asked for during the preparation wait in a queue: one cancelled there is
// never judged, the others start once the originals are ready, and an engine that goes
// first ends the batches still waiting, cancelled.
TEST(MatchEngineOriginals, CandidatesAskedDuringThePreparationWaitInAQueue)
{
    QList<PictureInput> originals;
    for (int k = 0; k < 24; ++k)
        originals.append({QStringLiteral("original-%1.png").arg(k),
                          planted::Encoded(planted::Scene(2100 + static_cast<quint32>(k), QSize(700, 700)), "PNG")});
    originals.append({QStringLiteral("copied.png"), planted::Encoded(Original(0), "PNG")});
    const QByteArray copy = Jpeg(planted::Resized(Original(0), 0.8));
    MatchSettings settings;
    settings.threads = 2;
    {
        MatchEngine engine(settings);
        const QFuture<void> preparation = engine.SetOriginals(originals);
        QFuture<MatchResult> dropped = engine.Match({{QStringLiteral("dropped"), copy}});
        QFuture<MatchResult> kept = engine.Match({{QStringLiteral("a"), copy}, {QStringLiteral("b"), copy}});
        ASSERT_FALSE(preparation.isFinished()) << "the preparation was too quick to ask during it";
        dropped.cancel();
        ASSERT_TRUE(WaitUntil([&] { return kept.isFinished(); }, 180000));
        ASSERT_EQ(kept.resultCount(), 2);
        EXPECT_EQ(kept.resultAt(0).candidateName, QStringLiteral("a"));
        EXPECT_EQ(kept.resultAt(1).verdict, Verdict::Copy);
        EXPECT_TRUE(dropped.isFinished());
        EXPECT_EQ(dropped.resultCount(), 0);
        EXPECT_EQ(engine.CandidatesJudged(), 2);
    }
    QFuture<MatchResult> waiting;
    {
        MatchEngine engine(settings);
        engine.SetOriginals(originals);
        waiting = engine.Match({{QStringLiteral("waiting"), copy}});
    }
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_TRUE(waiting.isCanceled());
}

// The finder's engine is kept while work needs it and a while after, for the next search
// over the same originals; other originals get another; then it is let go. The
// originals it could not prepare are told.
TEST(MatchEngineKeeperTest, KeepsTheEngineForTheSameOriginalsAWhileThenLetsItGo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(Original(0).save(good));
    const QString missing = dir.filePath(QStringLiteral("gone.jpg"));
    MatchEngineKeeper keeper(std::chrono::milliseconds(200));
    std::vector<QList<OriginalProblem>> told;
    keeper.SetPrepared([&](const QList<OriginalProblem>& problems) { told.push_back(problems); });

    std::weak_ptr<MatchEngine> first = keeper.Take({good, missing}, {});
    ASSERT_TRUE(WaitUntil([&] { return !told.empty(); }));
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].size(), 1);
    EXPECT_EQ(told[0][0].name, missing);
    EXPECT_NE(UnpreparedStatus(told[0]).find("gone.jpg"), std::string::npos) << UnpreparedStatus(told[0]);
    EXPECT_EQ(UnpreparedStatus({}), "");
    keeper.Done();
    EXPECT_EQ(keeper.Take({good, missing}, {}), first.lock()) << "a second search prepared them again";
    keeper.Done();
    ASSERT_TRUE(WaitUntil([&] { return first.expired(); }, 30000)) << "kept after its while";
    EXPECT_FALSE(keeper.Holding());

    std::weak_ptr<MatchEngine> second = keeper.Take({good}, {});
    std::weak_ptr<MatchEngine> third = keeper.Take({missing}, {});
    EXPECT_NE(second.lock(), third.lock());
    ASSERT_TRUE(WaitUntil([&] { return second.expired(); }, 30000));
    keeper.Release();
    ASSERT_TRUE(WaitUntil([&] { return third.expired(); }, 30000));
}

} // namespace

namespace {

// Prepares the files in `folder` with an engine of its own on the cache, and tells how
// that went; `copy` is matched against them.
struct Prepared {
    PreparationReport report;
    QList<OriginalProblem> problems;
    MatchResult copy;
};

Prepared PrepareWithCache(const QStringList& files, const QString& cache, const QByteArray& copy, qint64 limit = 1LL << 30)
{
    MatchSettings settings;
    settings.cacheLimitBytes = limit;
    MatchEngine engine(settings, cache);
    QList<PictureInput> inputs;
    for (const QString& file : files)
        inputs.append({file, std::nullopt});
    engine.SetOriginals(inputs).waitForFinished();
    QFuture<MatchResult> future = engine.Match({{QStringLiteral("copy"), copy}});
    future.waitForFinished();
    return {engine.Report(), engine.Problems(), future.resultAt(0)};
}

} // namespace

// A second search with the same originals reads them back instead of preparing them; a
// changed original is prepared again, a removed one is said to be missing, a damaged
// entry is rebuilt, and the cache keeps within its limit.
TEST(MatchEngineCache, PreparedOriginalsAreKeptByContentAndChecked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cache = dir.filePath(QStringLiteral("match-cache"));
    QStringList files;
    for (int k = 0; k < 3; ++k) {
        files << dir.filePath(QStringLiteral("original-%1.png").arg(k));
        ASSERT_TRUE(Original(k).save(files.last()));
    }
    const QByteArray copyOf1 = Jpeg(planted::Mirrored(Original(1)));

    const Prepared cold = PrepareWithCache(files, cache, copyOf1);
    EXPECT_EQ(cold.report.fromCache, 0);
    EXPECT_EQ(cold.report.cacheEntries, 3);
    EXPECT_GT(cold.report.cacheBytes, 0);
    EXPECT_EQ(cold.copy.verdict, Verdict::Copy);
    EXPECT_EQ(cold.copy.original, 1);

    const Prepared warm = PrepareWithCache(files, cache, copyOf1);
    EXPECT_EQ(warm.report.fromCache, 3);
    EXPECT_EQ(warm.report.cacheEntries, 3);
    EXPECT_EQ(warm.copy.verdict, Verdict::Copy);
    EXPECT_EQ(warm.copy.original, 1);
    EXPECT_EQ(warm.copy.note, cold.copy.note);

    // Original 1 replaced by another picture under the same name: its copy is no copy of
    // it any more, and the new picture's copy is.
    ASSERT_TRUE(planted::Marked(planted::Scene(31, QSize(800, 800)), Seller).save(files[1]));
    const Prepared changed = PrepareWithCache(files, cache, Jpeg(planted::Resized(QImage(files[1]), 0.6)));
    EXPECT_EQ(changed.report.fromCache, 2);
    EXPECT_EQ(changed.copy.verdict, Verdict::Copy);
    EXPECT_EQ(changed.copy.original, 1);
    EXPECT_EQ(PrepareWithCache(files, cache, copyOf1).copy.verdict, Verdict::Unrelated);

    // Every entry damaged in its middle: each is rebuilt, never used.
    for (const QFileInfo& entry : QDir(cache).entryInfoList(QDir::Files)) {
        QByteArray bytes = ReadFileBytes(entry.filePath());
        ASSERT_GT(bytes.size(), 200);
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
        WriteFileBytes(entry.filePath(), bytes);
    }
    const Prepared damaged = PrepareWithCache(files, cache, copyOf1);
    EXPECT_EQ(damaged.report.fromCache, 0);
    EXPECT_EQ(PrepareWithCache(files, cache, copyOf1).report.fromCache, 3);

    ASSERT_TRUE(QFile::remove(files[2]));
    const Prepared removed = PrepareWithCache(files, cache, copyOf1);
    ASSERT_EQ(removed.problems.size(), 1);
    EXPECT_EQ(removed.problems[0].original, 2);
    EXPECT_EQ(removed.problems[0].problem, QStringLiteral("文件不存在"));

    // A limit of half of what the three take: the oldest go first, and what is left fits.
    const Prepared small = PrepareWithCache(files, cache, copyOf1, cold.report.cacheBytes / 2);
    EXPECT_GT(small.report.cacheRemoved, 0);
    EXPECT_LE(small.report.cacheBytes, cold.report.cacheBytes / 2);
}

// Originals of one shoot show the same product at the same place on other grounds: what
// they share is no mark, so a copy of one is found as a copy of that one.
TEST(MatchEngineOriginals, WhatAShootSharesIsNoMark)
{
    const QImage product = planted::Scene(77, QSize(420, 420));
    QList<PictureInput> shoot;
    for (int k = 0; k < 4; ++k) {
        QImage picture = planted::Scene(90 + static_cast<quint32>(k), QSize(800, 800));
        QPainter painter(&picture);
        painter.drawImage(QPoint(190, 150), product);
        painter.end();
        shoot.append({QStringLiteral("shoot-%1").arg(k), planted::Encoded(planted::Marked(picture, Seller), "PNG")});
    }
    MatchEngine engine;
    engine.SetOriginals(shoot).waitForFinished();
    for (const PreparedOriginal& original : engine.Originals()->Originals()) {
        ASSERT_EQ(original.marks.size(), 1u) << original.name.toStdString();
        // The mark lies in the bottom right corner, where Marked draws it.
        const cv::Rect mark = cv::boundingRect(original.marks[0]);
        EXPECT_GT(mark.x, 400) << original.name.toStdString();
        EXPECT_GT(mark.y, 600) << original.name.toStdString();
    }
    const QImage copy = planted::Resized(QImage::fromData(*shoot[2].bytes), 0.6);
    QFuture<MatchResult> future = engine.Match({{QStringLiteral("copy"), Jpeg(copy)},
                                                {QStringLiteral("product alone"), Jpeg(product)}});
    future.waitForFinished();
    EXPECT_EQ(future.resultAt(0).verdict, Verdict::Copy) << future.resultAt(0).note.toStdString();
    EXPECT_EQ(future.resultAt(0).original, 2);
    EXPECT_NE(future.resultAt(1).verdict, Verdict::Unrelated) << "the product is the shoot's own";
}

namespace {

// A picture taken from a moving car: bands of verge, road and rail under a cloudy sky,
// all smeared sideways. Its detail lies in long soft lines, where features find few
// corners, the more so once the picture is shown small.
QImage Streaked(quint32 seed, QSize size)
{
    std::mt19937 random(seed);
    auto uniform = [&random](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    QImage picture(size, QImage::Format_RGB32);
    // Antialiased edges blend with what lies under them: never memory left by others.
    picture.fill(Qt::black);
    const double w = size.width(), h = size.height();
    const double horizon = h * uniform(0.4, 0.55);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor::fromHsv(static_cast<int>(uniform(200, 230)), 90, static_cast<int>(uniform(60, 110))));
    sky.setColorAt(1, QColor::fromHsv(static_cast<int>(uniform(200, 230)), 50, static_cast<int>(uniform(150, 210))));
    painter.fillRect(QRectF(0, 0, w, horizon), sky);
    painter.setPen(Qt::NoPen);
    for (int cloud = 0; cloud < 14; ++cloud) {
        painter.setBrush(QColor::fromHsv(215, 40, static_cast<int>(uniform(70, 200)), 120));
        painter.drawEllipse(QPointF(uniform(0, w), uniform(0, horizon * 0.9)), uniform(0.05, 0.2) * w, uniform(0.02, 0.07) * h);
    }
    for (double y = horizon; y < h;) {
        const double band = uniform(0.02, 0.09) * h;
        painter.setBrush(QColor::fromHsv(static_cast<int>(uniform(60, 130)), static_cast<int>(uniform(0, 120)),
                                         static_cast<int>(uniform(30, 140))));
        painter.drawRect(QRectF(0, y, w, band));
        y += band;
    }
    for (int rail = 0; rail < 5; ++rail) {
        painter.setBrush(QColor::fromHsv(0, 0, static_cast<int>(uniform(170, 240))));
        const double x = uniform(-0.3, 0.3) * w;
        painter.drawRect(QRectF(x, uniform(horizon, h), uniform(0.6, 1.2) * w, uniform(3, 12)));
    }
    painter.end();
    const cv::Mat pixels(picture.height(), picture.width(), CV_8UC4, picture.bits(), static_cast<size_t>(picture.bytesPerLine()));
    cv::blur(pixels, pixels, cv::Size(61, 1));
    cv::GaussianBlur(pixels, pixels, cv::Size(), 1.5);
    return picture;
}

// The streaked original among two busy ones, and the candidates its test judges: its two
// collages first, then pictures that lay some of their lines over its lines.
struct StreakedSet {
    QList<PictureInput> originals;
    QList<PictureInput> candidates;
};

StreakedSet MakeStreakedSet()
{
    StreakedSet set;
    QList<PictureInput>& originals = set.originals;
    for (int k = 0; k < 3; ++k) {
        const QImage picture = k == 0 ? Streaked(300, QSize(900, 900)) : planted::Scene(310 + static_cast<quint32>(k), QSize(800, 800));
        originals.append({QStringLiteral("original-%1").arg(k), planted::Encoded(planted::Marked(picture, Seller), "JPEG", 90)});
    }
    const QImage streaked = QImage::fromData(*originals[0].bytes);
    const QList<QImage> others{planted::Scene(320, QSize(600, 600)), planted::Scene(321, QSize(600, 600)),
                               planted::Scene(322, QSize(600, 600))};
    set.candidates = {
        {QStringLiteral("tinted collage"), Jpeg(planted::Tinted(planted::Collage(streaked, others, 3), QColor(90, 40, 200), 0.35, -0.1))},
        {QStringLiteral("collage"), Jpeg(planted::Collage(streaked, others, 1))},
        {QStringLiteral("another streaked picture"), Jpeg(planted::Marked(Streaked(301, QSize(900, 900)), Seller))},
        {QStringLiteral("another, in a collage"), Jpeg(planted::Collage(planted::Marked(Streaked(302, QSize(900, 900)), Seller), others, 2))},
        {QStringLiteral("rippled water"), Jpeg(planted::Marked(planted::FlatScene(303, QSize(900, 900), planted::FlatKind::Water,
                                                                                  planted::Scene(304, QSize(600, 200))), Seller))},
        // A band of its road pasted over still water: a piece, not the picture.
        {QStringLiteral("a band of it pasted elsewhere"),
         Jpeg(planted::Pasted(planted::FlatScene(305, QSize(900, 900), planted::FlatKind::Studio, planted::Scene(306, QSize(300, 300))),
                              streaked, QRectF(0.0, 0.6, 0.6, 0.25), QPointF(0.3, 0.1)))},
    };
    return set;
}

} // namespace

// A streaked picture shown small in a collage, tinted, keeps its detail but few of its
// corners: it is found by looking for the whole of it, while other streaked pictures and
// rippled water, which lay some of their lines over its lines, are not taken for it.
TEST(MatchEngineOriginals, AStreakedOriginalShownSmallIsFoundWhole)
{
    const StreakedSet set = MakeStreakedSet();
    const QList<PictureInput>& originals = set.originals;
    const QList<PictureInput>& candidates = set.candidates;
    auto judge = [&](bool wholeSearch) {
        MatchSettings settings;
        settings.wholeSearch = wholeSearch;
        MatchEngine engine(settings);
        engine.SetOriginals(originals).waitForFinished();
        QFuture<MatchResult> future = engine.Match(candidates);
        future.waitForFinished();
        return future.results();
    };
    const QList<MatchResult> found = judge(true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i].verdict, Verdict::Copy) << candidates[i].name.toStdString() << ": " << found[i].note.toStdString();
        EXPECT_EQ(found[i].original, 0) << candidates[i].name.toStdString();
        EXPECT_TRUE(found[i].note.contains(QStringLiteral("拼图"))) << found[i].note.toStdString();
    }
    for (int i = 2; i < candidates.size(); ++i)
        EXPECT_NE(found[i].verdict, Verdict::Copy) << candidates[i].name.toStdString() << ": " << found[i].note.toStdString();
    // Without the whole search the features alone miss them: the search is what finds them.
    const QList<MatchResult> byFeatures = judge(false);
    EXPECT_NE(byFeatures[0].verdict, Verdict::Copy) << byFeatures[0].note.toStdString();
}

// A verdict rests on the pictures alone: the same candidates judged on one thread, on
// many at once beside copies of themselves, and with OpenCV's own threads set otherwise
// get the same verdict, similarity, note and region every time.
TEST(MatchEngineOriginals, TheSamePicturesGetTheSameVerdictHoweverTheWorkIsSpread)
{
    const StreakedSet set = MakeStreakedSet();
    const int openCvThreads = cv::getNumThreads();
    auto judge = [&](int threads, int openCv, int repeats) {
        cv::setNumThreads(openCv);
        MatchSettings settings;
        settings.threads = threads;
        MatchEngine engine(settings);
        engine.SetOriginals(set.originals).waitForFinished();
        QList<PictureInput> candidates;
        for (int r = 0; r < repeats; ++r)
            candidates += set.candidates;
        QFuture<MatchResult> future = engine.Match(candidates);
        future.waitForFinished();
        cv::setNumThreads(openCvThreads);
        return future.results();
    };
    auto text = [](const MatchResult& r) {
        QString region;
        for (const QPointF& p : r.candidateRegion + r.originalRegion)
            region += QStringLiteral(" %1,%2").arg(p.x(), 0, 'f', 2).arg(p.y(), 0, 'f', 2);
        return QStringLiteral("%1 %2 %3 %4%5").arg(VerdictText(r.verdict)).arg(r.similarity).arg(r.original).arg(r.note, region).toStdString();
    };
    const QList<MatchResult> alone = judge(1, 1, 1);
    const int n = static_cast<int>(set.candidates.size());
    for (const auto& [threads, openCv, repeats] : {std::tuple{8, openCvThreads, 4}, std::tuple{3, 4, 2}, std::tuple{2, 0, 1}}) {
        const QList<MatchResult> spread = judge(threads, openCv, repeats);
        ASSERT_EQ(spread.size(), n * repeats);
        for (int i = 0; i < spread.size(); ++i)
            EXPECT_EQ(text(spread[i]), text(alone[i % n])) << set.candidates[i % n].name.toStdString() << " on " << threads << " threads";
    }
}

// An original whose only detail is one edge (a flat two-tone illustration) agrees with
// any other edge laid over it, however well: that is at most 疑似. Such originals, and a
// plain sky, are named as too plain to be matched; busy ones are not, and their copies
// are still found.
TEST(MatchEngineOriginals, OneEdgeIsNoCopyAndPlainOriginalsAreNamed)
{
    using planted::PlainKind;
    const std::pair<quint32, PlainKind> plain[] = {{500, PlainKind::WavyEdge}, {503, PlainKind::WavyEdge}, {506, PlainKind::WavyEdge},
                                                  {509, PlainKind::WavyEdge}, {502, PlainKind::Sky},      {505, PlainKind::Sky}};
    QList<PictureInput> originals;
    for (const auto& [seed, kind] : plain)
        originals.append({QStringLiteral("plain-%1").arg(seed), Jpeg(planted::Marked(planted::PlainPicture(seed, QSize(480, 480), kind), Seller))});
    for (quint32 k = 0; k < 4; ++k)
        originals.append({QStringLiteral("scene-%1").arg(k), Jpeg(planted::Marked(planted::Scene(600 + k, QSize(480, 480)), Seller))});
    QList<PictureInput> unrelated;
    for (quint32 k = 0; k < 12; ++k)
        unrelated.append({QStringLiteral("edge-%1").arg(k), Jpeg(planted::PlainPicture(900 + k, QSize(480, 480), PlainKind::WavyEdge))});
    for (quint32 k = 0; k < 12; ++k) {
        const PlainKind kind = k % 2 ? PlainKind::LineGrid : PlainKind::Lines;
        unrelated.append({QStringLiteral("lines-%1").arg(k), Jpeg(planted::PlainPicture(700 + k, QSize(360 + k % 4 * 80, 480), kind))});
    }
    auto judge = [&](bool rule) {
        MatchSettings settings;
        if (!rule)
            settings.fewestSpreadBlocks = settings.fewestSpreadFound = 0;
        MatchEngine engine(settings);
        engine.SetOriginals(originals).waitForFinished();
        QList<PictureInput> candidates = unrelated;
        candidates.append({QStringLiteral("a busy original re-saved"), planted::Encoded(QImage::fromData(*originals[7].bytes), "JPEG", 40)});
        candidates.append({QStringLiteral("an edge original re-saved"), planted::Encoded(QImage::fromData(*originals[1].bytes), "JPEG", 40)});
        QFuture<MatchResult> future = engine.Match(candidates);
        future.waitForFinished();
        return std::pair{future.results(), engine.Report().plain};
    };
    const auto [results, named] = judge(true);
    const int n = static_cast<int>(unrelated.size());
    for (int i = 0; i < n; ++i)
        EXPECT_NE(results[i].verdict, Verdict::Copy) << unrelated[i].name.toStdString() << ": " << results[i].note.toStdString();
    EXPECT_EQ(results[n].verdict, Verdict::Copy) << results[n].note.toStdString();
    EXPECT_EQ(results[n].original, 7);
    EXPECT_EQ(results[n + 1].verdict, Verdict::Suspect) << results[n + 1].note.toStdString();
    QStringList names;
    for (const PlainOriginal& p : named) {
        names << p.name;
        EXPECT_EQ(originals[p.original].name, p.name);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("plain-500"), QStringLiteral("plain-503"), QStringLiteral("plain-506"),
                                  QStringLiteral("plain-509"), QStringLiteral("plain-502"), QStringLiteral("plain-505")}));
    EXPECT_EQ(PlainOriginalNotice(QStringLiteral("a.jpg")), QStringLiteral("这张原图几乎没有细节，找不到它的盗图：a.jpg"));
    // Without the rule the other edges are taken for copies: it is what keeps them out.
    const QList<MatchResult> unruled = judge(false).first;
    EXPECT_TRUE(std::any_of(unruled.begin(), unruled.begin() + n, [](const MatchResult& r) { return r.verdict == Verdict::Copy; }));
}

// The pictures the tests plant are the same in every run: what they are drawn over is
// their own, never memory another picture left behind (edges blend with what lies under
// them, and a verdict on a collage once changed with what ran before it). The allocator
// is told to reuse freed memory, so garbage would be under them here.
TEST(PlantedPictures, AreTheSameWhateverMemoryTheyAreDrawnOn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed memory aside: glibc's is the one that reuses it";
#endif
#ifdef __GLIBC__
    ASSERT_EQ(mallopt(M_MMAP_THRESHOLD, 32 << 20), 1); // its largest
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    const QSize size(640, 480);
    const QImage detail = planted::Scene(41, QSize(300, 200));
    const std::vector<std::pair<const char*, std::function<QImage()>>> makers{
        {"scene", [&] { return planted::Scene(40, size); }},
        {"sky", [&] { return planted::FlatScene(42, size, planted::FlatKind::Sky, detail); }},
        {"studio", [&] { return planted::FlatScene(43, size, planted::FlatKind::Studio, detail); }},
        {"water", [&] { return planted::FlatScene(44, size, planted::FlatKind::Water, detail); }},
        {"streaked", [&] { return Streaked(45, size); }},
        {"wavy edge", [&] { return planted::PlainPicture(46, size, planted::PlainKind::WavyEdge); }},
        {"low-poly", [&] { return planted::PlainPicture(47, size, planted::PlainKind::LowPoly); }},
        {"plain sky", [&] { return planted::PlainPicture(48, size, planted::PlainKind::Sky); }},
        {"grid", [&] { return planted::PlainPicture(49, size, planted::PlainKind::LineGrid); }},
    };
    auto over = [&](const std::function<QImage()>& make, QRgb garbage) {
        {
            QImage left(size, QImage::Format_RGB32);
            left.fill(garbage);
        }
        return make();
    };
    for (const auto& [name, make] : makers)
        EXPECT_EQ(over(make, qRgb(255, 0, 255)), over(make, qRgb(0, 255, 0))) << name;
}

// A body that throws stops the loop: no body starts after it is seen, none runs once
// the loop has returned, and the exception comes out of the loop.
TEST(ParallelLoopFailure, AThrowingBodyEndsTheLoopWithEveryHelperBack)
{
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<int> running{0}, started{0};
    const auto body = [&](int k) {
        ++running;
        ++started;
        volatile double spin = 0;
        for (int i = 0; i < 200000; ++i)
            spin = spin + i * 0.5;
        --running;
        if (k == 3)
            throw std::runtime_error("no memory");
    };
    EXPECT_THROW(ParallelLoop(&pool, 400, body), std::runtime_error);
    EXPECT_EQ(running.load(), 0);
    EXPECT_LT(started.load(), 400);
    // The pool is whole: a loop after the failure runs every body.
    started = 0;
    ParallelLoop(&pool, 50, [&](int) { ++started; });
    EXPECT_EQ(started.load(), 50);
}

// The index that picks the originals worth comparing: a feature that differs from an
// indexed one in a few bits votes for the view that holds it, and a feature near none
// votes for nothing.
TEST(FeatureIndexVotes, ANearFeatureVotesForItsViewAndAFarOneForNone)
{
    cv::RNG random(7);
    std::vector<cv::Mat> views(3);
    for (cv::Mat& view : views) {
        view.create(400, 32, CV_8U);
        random.fill(view, cv::RNG::UNIFORM, 0, 256);
    }
    views[1] = cv::Mat(); // an unreadable original's view
    const MatchSettings settings;
    const FeatureIndex index(views, settings, nullptr);

    // Rows 0-9 of view 2 with 12 bits turned, each in another byte; rows 10-19 are new.
    // Random rows have no clusters for the words to follow: most near ones, not all, meet.
    cv::Mat query(20, 32, CV_8U);
    random.fill(query, cv::RNG::UNIFORM, 0, 256);
    for (int r = 0; r < 10; ++r) {
        views[2].row(r).copyTo(query.row(r));
        for (int bit = 0; bit < 12; ++bit)
            query.at<uchar>(r, (bit * 3 + r) % 32) ^= static_cast<uchar>(1 << (bit % 8));
    }
    const std::vector<float> near = index.Votes(query.rowRange(0, 10));
    ASSERT_EQ(near.size(), 3u);
    EXPECT_GE(near[2], 6.0f);
    EXPECT_EQ(near[0], 0.0f);
    EXPECT_EQ(near[1], 0.0f);
    const std::vector<float> far = index.Votes(query.rowRange(10, 20));
    EXPECT_EQ(far, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(FeatureIndex().Votes(query), std::vector<float>{});
}
