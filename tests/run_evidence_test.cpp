// A run in the real main window against the sandbox marketplace, with evidence
// pictures in the data folder: each link with a usable one is filed with it, a link
// without one with the common complaint image, an unusable one falls back to the
// common image without failing the link, and evidence=common ignores them all.
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "base/ProfileFile.h"
#include "images/EvidenceFile.h"
#include "images/EvidencePicture.h"
#include "run/ComplaintForm.h"
#include "support/RunWindow.h"

namespace {

const std::string Link1 = "https://item.example.com/item.htm?id=930001";
const std::string Link2 = "https://item.example.com/item.htm?id=930002";
const std::string Corrupt = "https://item.example.com/item.htm?id=930003";
const std::string Typed = "https://item.example.com/item.htm?id=930004"; // no evidence picture

QByteArray EvidenceJpeg(QColor copy, QColor original)
{
    QImage left(240, 180, QImage::Format_RGB32), right(200, 200, QImage::Format_RGB32);
    left.fill(copy);
    right.fill(original);
    return EncodeEvidenceJpeg({left, QPolygonF(QRectF(10, 10, 100, 100)), right, QPolygonF(QRectF(20, 20, 120, 120)),
                               {QStringLiteral("相似度 90")}});
}

QString Sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class RunEvidenceTest : public RunWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RunEvidenceTest, EachLinkIsFiledWithItsOwnEvidencePictureOrTheCommonImage)
{
    const std::string use = GetParam();
    const bool perLink = use != "common";
    G().Run.Limits().complaintImageWaitMs = 15000;
    G().Run.Limits().proofUploadWaitMs = 15000;
    ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "pacing", "fast"));
    if (!use.empty()) {
        ASSERT_TRUE(WriteProfileString(G().ConfigPath, "run", "evidence", use));
    }
    // The data folder is the test's own: the evidence pictures the finder would have saved.
    const QString evidence1 = EvidencePath(dir.path(), "930001");
    const QString evidence2 = EvidencePath(dir.path(), "930002");
    const QString corrupt = EvidencePath(dir.path(), "930003");
    ASSERT_EQ(WriteEvidenceFile(evidence1, EvidenceJpeg(Qt::red, Qt::darkRed)), QString());
    ASSERT_EQ(WriteEvidenceFile(evidence2, EvidenceJpeg(Qt::cyan, Qt::darkCyan)), QString());
    ASSERT_EQ(WriteEvidenceFile(corrupt, "\xFF\xD8\xFF 这不是完整的图片"), QString());

    std::string log;
    QString common;
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        FillInputs();
        common = ToQt(G().Images.ComplaintImagePath);
        PressStart(Link1 + "\r\n" + Link2 + "\r\n" + Corrupt + "\r\n" + Typed + "\r\n");
        log = G().LogEdit.Text();
    });

    const struct {
        const std::string& link;
        QString uploaded;     // the file the sandbox must have got as the complaint image
        std::string evidence; // the line before the upload's, if any
    } links[] = {
        {Link1, perLink ? evidence1 : common, perLink ? EvidenceUsedLine("930001.jpg") : ""},
        {Link2, perLink ? evidence2 : common, perLink ? EvidenceUsedLine("930002.jpg") : ""},
        {Corrupt, common, perLink ? EvidenceUnusableLine("930003.jpg", "文件不完整") : ""},
        {Typed, common, ""},
    };
    std::vector<LogPart> parts = {{"start", {"正在获取已投诉商品ID列表", "开始工作 共有4个链接要投诉"}}};
    for (std::size_t i = 0; i < std::size(links); ++i) {
        std::vector<std::string> lines = {" 第" + std::to_string(i + 1) + "个链接开始操作 " + links[i].link,
                                          "  进入投诉网页操作_______________"};
        if (!links[i].evidence.empty())
            lines.push_back(links[i].evidence);
        for (const char* line : {"    投诉图片上传完成，准备提交进入下一页", "    操作完毕等着上传"})
            lines.push_back(line);
        lines.push_back(Succeeded);
        parts.push_back({"link " + std::to_string(i + 1), lines});
    }
    parts.push_back({"run end", {RunEndLine(4, 0, 0)}});
    EXPECT_TRUE(LogIs(log, parts));

    // Each complaint was submitted with the bytes of its own file.
    const QJsonArray submissions = Submissions();
    ASSERT_EQ(submissions.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QJsonObject image = submissions[i][QStringLiteral("complaint_image")].toObject();
        EXPECT_EQ(image[QStringLiteral("sha256")].toString(), Sha(ReadFileBytes(links[i].uploaded))) << i;
        EXPECT_EQ(image[QStringLiteral("name")].toString(), QFileInfo(links[i].uploaded).fileName()) << i;
    }
    // The report names the file each link uploaded as its complaint image.
    auto rows = ParseCsv(ReadFileBytes(NewestReport(dir.path())));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].back(), "投诉图片");
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i + 1].back(), FromQt(links[i].uploaded)) << i;
}

INSTANTIATE_TEST_SUITE_P(Use, RunEvidenceTest, ::testing::Values("", "common"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "per_link"); });

} // namespace
