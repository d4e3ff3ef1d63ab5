#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "shell/Globals.h"
#include "base/ProfileFile.h"
#include "shell/Settings.h"
#include "base/TextCodec.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        CreateGlobals();
        G().ConfigPath = FromQt(dir.filePath("cfg.ini"));
    }
    void TearDown() override { ReleaseGlobals(); }
    QString Path() const { return dir.filePath("cfg.ini"); }
    QByteArray Bytes() const { return ReadFileBytes(Path()); }

    QTemporaryDir dir;
};

const char ExampleFile[] = "[peiz]\r\n"
                           "my_line=\r\n"
                           "liuy=\r\n"
                           "ts_img=\r\n"
                           "tt=C%3A%5Cimg%5Ca%2Ejpg%0D%0AC%3A%5Cimg%5Cb%2Ejpg%0D%0A%0D%0A%0D%0A%0D%0A\r\n"
                           "other=%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A\r\n";

} // namespace

TEST_F(SettingsFile, FirstCloseWritesTheExampleFileByteForByte)
{
    G().Images.SetImagePaths = {"C:\\img\\a.jpg", "C:\\img\\b.jpg", "", "", ""};
    SaveSettings();
    EXPECT_EQ(Bytes(), QByteArray(ExampleFile));

    // Reading it back and writing the same values again changes nothing.
    const std::string tt = ReadSetting("tt");
    EXPECT_EQ(DecodeSettingValue(tt), "C:\\img\\a.jpg\r\nC:\\img\\b.jpg\r\n\r\n\r\n\r\n");
    SaveSettings();
    EXPECT_EQ(Bytes(), QByteArray(ExampleFile));
}

TEST_F(SettingsFile, ExistingFileWithOtherContentIsRewrittenInPlace)
{
    // LF line ends, other sections and keys, comments and odd spacing all survive.
    const QByteArray original = "; made by hand\n[other]\nkey = keep me\n[PEIZ]\nMY_LINE = old\nextra=1\n\n[hosts]\nservice=x\n";
    WriteFileBytes(Path(), original);
    WriteSetting("my_line", "new");
    WriteSetting("liuy", "msg");
    EXPECT_EQ(Bytes(), QByteArray("; made by hand\n[other]\nkey = keep me\n[PEIZ]\nmy_line=new\nextra=1\nliuy=msg\n\n"
                                  "[hosts]\nservice=x\n"));
    EXPECT_EQ(ReadProfileString(FromQt(Path()), "Other", "KEY"), "keep me");
}

TEST_F(SettingsFile, ValuesRoundTripWithTheProfileRules)
{
    // What is saved comes back unchanged: blanks around it and enclosing quotes, which
    // the reader drops, are protected by a pair of double quotes.
    const std::string values[] = {
        "  我的留言 带空格  ", "\"quoted\"", "'single'", "\"\"both\"\"", "a=b;c%d", "https://item.example/i?id=1&x=%E4", "",
    };
    for (const std::string& value : values) {
        WriteSetting("liuy", value);
        EXPECT_EQ(ReadSetting("liuy"), value) << value;
    }
    // Chinese text is stored as GB18030 on disk.
    WriteSetting("liuy", "盗图");
    EXPECT_TRUE(Bytes().contains(QByteArray("liuy=\xB5\xC1\xCD\xBC")));

    // A file written by hand or by Windows reads with the profile rules.
    WriteFileBytes(Path(), "[peiz]\r\nliuy=  \xB4\xF8\xBF\xD5\xB8\xF1  \r\nmy_line=\"quoted\"\r\ntt='single'\r\n"
                           "ts_img=\"\"both\"\"\r\n");
    EXPECT_EQ(ReadSetting("liuy"), "带空格"); // blanks around a value are dropped
    EXPECT_EQ(ReadSetting("my_line"), "quoted"); // one pair of enclosing quotes too
    EXPECT_EQ(ReadSetting("tt"), "single");
    EXPECT_EQ(ReadSetting("ts_img"), "\"both\"");
}

TEST_F(SettingsFile, EncodingTable)
{
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {"Az09", "Az09"},
        {"a b", "a%20b"},
        {"\r\n", "%0D%0A"},
        {"%=\"", "%25%3D%22"},
        {"\x01", "%01"},
        {"图", "%CD%BC"}, // GB18030 bytes, not UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeSettingValue(c.text), c.encoded) << c.text;
        EXPECT_EQ(DecodeSettingValue(c.encoded), c.text) << c.encoded;
    }
    EXPECT_EQ(DecodeSettingValue("%3a%5c"), ":\\");           // lower-case hex
    EXPECT_EQ(DecodeSettingValue("a%00b"), "ab");             // a zero byte is dropped
    EXPECT_EQ(DecodeSettingValue("50%"), "50%");              // a stray "%" stays
    EXPECT_EQ(DecodeSettingValue("%zz%4"), "%zz%4");
    const std::string path = "/home/用户/图 片/100%=x.jpg";
    EXPECT_EQ(DecodeSettingValue(EncodeSettingValue(path)), path);
}

TEST_F(SettingsFile, BadFilesNeverCrashAndNeverLoseTypedData)
{
    // Missing file reads empty and nothing is created by reading.
    EXPECT_EQ(ReadSetting("my_line"), "");
    EXPECT_FALSE(QFile::exists(Path()));

    // Bytes that are not GB18030 elsewhere in the file are kept as they are.
    const QByteArray junk("[x]\r\nk=\xFF\xFF\x80\r\n");
    const QByteArray bad = junk + "[peiz]\r\nmy_line=\xFF\xFE\r\n";
    WriteFileBytes(Path(), bad);
    ReadSetting("my_line");
    EXPECT_EQ(Bytes(), bad); // reading leaves the file as it is
    WriteSetting("my_line", "typed");
    EXPECT_TRUE(Bytes().startsWith(junk));
    EXPECT_EQ(ReadSetting("my_line"), "typed");

    // Several megabytes in one value.
    const std::string big(6 * 1024 * 1024, 'x');
    WriteSetting("liuy", big);
    EXPECT_EQ(ReadSetting("liuy"), big);
}

TEST_F(SettingsFile, UnwritablePlacesFailQuietly)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes everywhere";
    WriteSetting("my_line", "kept");
    QFile::setPermissions(Path(), QFile::ReadOwner);
    WriteSetting("my_line", "lost");
    EXPECT_EQ(ReadSetting("my_line"), "kept");
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);

    QDir(dir.path()).mkdir("ro");
    const QString ro = dir.filePath("ro");
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    G().ConfigPath = FromQt(ro + "/cfg.ini");
    WriteSetting("my_line", "nowhere");
    EXPECT_EQ(ReadSetting("my_line"), "");
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SettingsFile, ReadOnlyFileIsLeftAlone)
{
    WriteSetting("my_line", "kept");
    QFile::setPermissions(Path(), QFile::ReadOwner);
    WriteSetting("my_line", "lost");
    EXPECT_EQ(ReadSetting("my_line"), "kept");
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(SettingsFile, PacingIsFastOnlyWhenTheRunSectionSaysSo)
{
    EXPECT_EQ(ProgramSettings(G().ConfigPath).RunPacing(), Pacing::Default); // no file
    const struct {
        const char* file;
        Pacing pacing;
    } cases[] = {
        {"[run]\r\npacing=fast\r\n", Pacing::Fast},
        {"[run]\npacing = FAST \n", Pacing::Fast},
        {"[run]\r\npacing=spec\r\n", Pacing::Default},
        {"[run]\r\npacing=\r\n", Pacing::Default},
        {"[run]\r\npacing=faster\r\n", Pacing::Default},
        {"[peiz]\r\npacing=fast\r\n", Pacing::Default}, // another section
    };
    for (const auto& c : cases) {
        WriteFileBytes(Path(), c.file);
        EXPECT_EQ(ProgramSettings(G().ConfigPath).RunPacing(), c.pacing) << c.file;
    }
}

TEST_F(SettingsFile, EvidenceIsCommonOnlyWhenTheRunSectionSaysSo)
{
    EXPECT_EQ(ProgramSettings(G().ConfigPath).RunEvidence(), EvidenceUse::PerLink); // no file
    const struct {
        const char* file;
        EvidenceUse use;
    } cases[] = {
        {"[run]\r\nevidence=common\r\n", EvidenceUse::Common},
        {"[run]\npacing=fast\nevidence = Common \n", EvidenceUse::Common},
        {"[run]\r\nevidence=per_link\r\n", EvidenceUse::PerLink},
        {"[run]\r\nevidence=commons\r\n", EvidenceUse::PerLink},
        {"[find]\r\nevidence=common\r\n", EvidenceUse::PerLink}, // another section
    };
    for (const auto& c : cases) {
        WriteFileBytes(Path(), c.file);
        EXPECT_EQ(ProgramSettings(G().ConfigPath).RunEvidence(), c.use) << c.file;
    }
}

TEST_F(SettingsFile, HostsHaveDefaultsAndCanBePointedElsewhere)
{
    EXPECT_EQ(ServiceUrl("/p"), "http://service.taobao.com/p");
    EXPECT_EQ(UpdateUrl("/p"), "http://update.morvane.example/p");
    WriteFileBytes(Path(), "[hosts]\r\nservice=127.0.0.1:8080\r\nupdate=https://up.example\r\n");
    EXPECT_EQ(ServiceUrl("/p"), "http://127.0.0.1:8080/p");
    EXPECT_EQ(UpdateUrl("/p"), "https://up.example/p");
}

TEST_F(SettingsFile, FinderSearchPagesFollowTheServiceHostUnlessSet)
{
    const ProgramSettings settings(G().ConfigPath);
    WriteFileBytes(Path(), "[hosts]\r\nservice=127.0.0.1:8080\r\n");
    EXPECT_EQ(settings.FindKeywordUrl(), "http://127.0.0.1:8080/search?q={q}");
    EXPECT_EQ(settings.FindImageUrl(), "http://127.0.0.1:8080/search/image");
    WriteFileBytes(Path(), "[find]\r\nkeyword_url=https://s.example/list?kw={q}&sort=new\r\n"
                           "image_url= https://s.example/tu \r\n");
    EXPECT_EQ(settings.FindKeywordUrl(), "https://s.example/list?kw={q}&sort=new");
    EXPECT_EQ(settings.FindImageUrl(), "https://s.example/tu");

    const struct {
        const char* value;
        int pages;
    } cases[] = {{nullptr, 3}, {"", 3}, {"5", 5}, {" 10 ", 10}, {"0", 1}, {"-4", 1}, {"11", 10},
                 {"007", 7}, {"99999999999999999999", 10}, {"three", 3}, {"2 pages", 3}};
    for (const auto& c : cases) {
        WriteFileBytes(Path(), c.value ? QByteArray("[find]\r\npages=") + c.value + "\r\n" : QByteArray("[find]\r\n"));
        EXPECT_EQ(settings.FindPages(), c.pages) << (c.value ? c.value : "(none)");
    }
}

TEST_F(SettingsFile, RefileDaysHaveADefaultAndARange)
{
    const ProgramSettings settings(G().ConfigPath);
    const struct {
        const char* value;
        int days;
    } cases[] = {{nullptr, 7}, {"", 7}, {"14", 14}, {" 1 ", 1}, {"0", 1}, {"-3", 1}, {"366", 365},
                 {"99999999999999999999", 365}, {"a week", 7}};
    for (const auto& c : cases) {
        WriteFileBytes(Path(), c.value ? QByteArray("[find]\r\npages=5\r\nrefile_days=") + c.value + "\r\n"
                                       : QByteArray("[find]\r\n"));
        EXPECT_EQ(settings.RefileDays(), c.days) << (c.value ? c.value : "(none)");
    }
}
