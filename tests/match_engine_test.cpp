// The matching engine on a small labelled set made in the test: copies of three
// originals made the ways other shops make them, pictures that share only the seller's
// mark or a small patch with an original, unrelated pictures, and hostile files.
#include <cstdio>
#include <cstdlib>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "match/FeatureIndex.h"
#include "match/MatchEngine.h"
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
    const char* note; // a word the note must hold
};

TEST_F(MatchEngineTest, EachKindOfPictureGetsItsVerdict)
{
    const QList<QImage> others{planted::Scene(7, QSize(600, 600)), planted::Scene(8, QSize(600, 600)),
                               planted::Scene(9, QSize(600, 600))};
    const QByteArray jpeg = Jpeg(Original(1));
    const std::vector<Case> cases{
        {"another format", planted::Encoded(Original(0), "WEBP", 60), Verdict::Copy, 0, ""},
        {"resized", Jpeg(planted::Resized(Original(1), 0.45)), Verdict::Copy, 1, "缩放"},
        {"cropped", Jpeg(planted::Cropped(Original(2), QRectF(0.1, 0.05, 0.6, 0.6))), Verdict::Copy, 2, "裁剪"},
        {"framed", Jpeg(planted::Framed(Original(0), 0.1, Qt::white)), Verdict::Copy, 0, "加边框"},
        {"mirrored", Jpeg(planted::Mirrored(Original(1))), Verdict::Copy, 1, "镜像"},
        {"tinted", Jpeg(planted::Tinted(Original(2), Qt::red, 0.3, 0.1)), Verdict::Copy, 2, ""},
        {"rotated", Jpeg(planted::Rotated(Original(0), 8)), Verdict::Copy, 0, "旋转"},
        {"another shop's watermark", Jpeg(planted::Stamped(Original(1), QStringLiteral("好物优选店"))), Verdict::Copy, 1, ""},
        {"price banner", Jpeg(planted::PriceBanner(Original(2), QStringLiteral("¥ 99"))), Verdict::Copy, 2, ""},
        {"collage", Jpeg(planted::Collage(Original(0), others, 3)), Verdict::Copy, 0, "拼图"},
        {"screenshot", Jpeg(planted::Screenshot(Original(1))), Verdict::Copy, 1, "拼图"},
        {"mirrored crop", Jpeg(planted::Mirrored(planted::Cropped(Original(2), QRectF(0.3, 0.3, 0.65, 0.65)))),
         Verdict::Copy, 2, "镜像"},
        {"only the seller's mark", Jpeg(planted::Marked(planted::Scene(20, QSize(800, 800)), Seller)), Verdict::Unrelated,
         -1, ""},
        {"only a small patch", Jpeg(planted::Pasted(planted::Scene(21, QSize(800, 800)), Original(0),
                                                    QRectF(0.3, 0.2, 0.25, 0.25), QPointF(0.5, 0.1))),
         Verdict::Unrelated, -1, ""},
        {"unrelated", Jpeg(planted::Scene(22, QSize(700, 900))), Verdict::Unrelated, -1, ""},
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
        EXPECT_TRUE(r.note.contains(QString::fromUtf8(c.note))) << c.kind << ": " << seen;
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

TEST_F(MatchEngineTest, CancellingStopsTheCandidatesNotYetStarted)
{
    QList<PictureInput> inputs;
    const QByteArray copy = Jpeg(planted::Resized(Original(0), 0.7));
    for (int i = 0; i < 200; ++i)
        inputs.append({QStringLiteral("candidate-%1").arg(i), copy});
    QFuture<MatchResult> future = engine->Match(inputs);
    future.cancel();
    future.waitForFinished();
    EXPECT_TRUE(future.isCanceled());
    EXPECT_LT(future.resultCount(), 200);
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

} // namespace

// The index that picks the originals worth comparing: a feature that differs from an
// indexed one in a few bits is always found (one of its sixteen parts is whole), its
// vote goes to the view that holds it, and a feature near none votes for nothing.
TEST(FeatureIndexVotes, ANearFeatureVotesForItsViewAndAFarOneForNone)
{
    cv::RNG random(7);
    std::vector<cv::Mat> views(3);
    for (cv::Mat& view : views) {
        view.create(200, 32, CV_8U);
        random.fill(view, cv::RNG::UNIFORM, 0, 256);
    }
    views[1] = cv::Mat(); // an unreadable original's view
    const FeatureIndex index(views);

    // Rows 0-9 of view 2 with 15 bits turned, each in another part; rows 10-19 are new.
    cv::Mat query(20, 32, CV_8U);
    random.fill(query, cv::RNG::UNIFORM, 0, 256);
    for (int r = 0; r < 10; ++r) {
        views[2].row(r).copyTo(query.row(r));
        for (int bit = 0; bit < 15; ++bit)
            query.at<uchar>(r, (bit * 2 + r) % 32) ^= static_cast<uchar>(1 << (bit % 8));
    }
    const std::vector<int> votes = index.Votes(query, 64, 0.8f);
    EXPECT_EQ(votes, (std::vector<int>{0, 0, 10}));
    EXPECT_EQ(FeatureIndex().Votes(query, 64, 0.8f), std::vector<int>{});
}
