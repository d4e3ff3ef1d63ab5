#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string_view>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "PipeRescue.h"
#include "TestSupport.h"
#include "base/ProfileFile.h"
#include "base/TextCodec.h"

namespace {

QByteArray Utf16Le(std::u16string_view text)
{
    return Utf16Bytes(text);
}

QByteArray Utf16Be(std::u16string_view text)
{
    return Utf16Bytes(text, false);
}

class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path() const { return dir.filePath("cfg.ini"); }
    std::string path() const { return FromQt(Path()); }
    QByteArray Bytes() const { return ReadFileBytes(Path()); }
    std::string Read(const char* section, const char* key) const { return ReadProfileString(path(), section, key); }

    QTemporaryDir dir;
};

struct Value {
    const char* section;
    const char* key;
    std::string value;
};

struct FileCase {
    const char* what;
    QByteArray input;
    std::vector<Value> before; // values read from the input
    Value write;               // one key written
    QByteArray output;         // the file after that write
    std::string readBack;      // the written key read back
    std::vector<Value> after;  // other values read from the output
};

} // namespace

TEST_F(ProfileFile, FilesAsWindowsAndEditorsWriteThem)
{
    const FileCase cases[] = {
        {"a last line without line end is kept",
         "[hosts]\r\nservice=x",
         {{"hosts", "service", "x"}},
         {"peiz", "my_line", "v"},
         "[hosts]\r\nservice=x\r\n[peiz]\r\nmy_line=v\r\n",
         "v",
         {{"hosts", "service", "x"}}},
        {"the first section of a name wins",
         "[peiz]\r\nmy_line=a\r\n\r\n[PEIZ]\r\nmy_line=b\r\nliuy=c\r\n",
         {{"peiz", "my_line", "a"}, {"peiz", "liuy", ""}},
         {"peiz", "liuy", "d"},
         "[peiz]\r\nmy_line=a\r\nliuy=d\r\n\r\n[PEIZ]\r\nmy_line=b\r\nliuy=c\r\n",
         "d",
         {{"peiz", "my_line", "a"}}},
        {"UTF-8 with its mark stays UTF-8 with its mark",
         "\xEF\xBB\xBF[peiz]\r\nliuy=盗图 €\r\n",
         {{"peiz", "liuy", "盗图 €"}},
         {"peiz", "my_line", "图😀"},
         "\xEF\xBB\xBF[peiz]\r\nliuy=盗图 €\r\nmy_line=图😀\r\n",
         "图😀",
         {{"peiz", "liuy", "盗图 €"}}},
        {"UTF-16LE with its mark stays UTF-16LE with its mark",
         // U+0D0A and U+3D3D hold the bytes of LF and "=".
         Utf16Le(u"\uFEFF[peiz]\r\nliuy=盗图\u0D0A\u3D3D\r\n[hosts]\r\nservice=127.0.0.1:8080\r\n"),
         {{"peiz", "liuy", "盗图\u0D0A\u3D3D"}, {"hosts", "service", "127.0.0.1:8080"}},
         {"peiz", "my_line", "€😀"},
         Utf16Le(u"\uFEFF[peiz]\r\nliuy=盗图\u0D0A\u3D3D\r\nmy_line=€😀\r\n[hosts]\r\nservice=127.0.0.1:8080\r\n"),
         "€😀",
         {{"peiz", "liuy", "盗图\u0D0A\u3D3D"}, {"hosts", "service", "127.0.0.1:8080"}}},
        {"UTF-16BE with its mark stays UTF-16BE with its mark",
         Utf16Be(u"\uFEFF[peiz]\nliuy=盗图\n"),
         {{"peiz", "liuy", "盗图"}},
         {"peiz", "my_line", "b"},
         Utf16Be(u"\uFEFF[peiz]\nliuy=盗图\nmy_line=b\n"),
         "b",
         {{"peiz", "liuy", "盗图"}}},
        {"an odd last byte of a UTF-16 file stays last",
         Utf16Le(u"\uFEFF[peiz]\r\nliuy=a") + "X",
         {{"peiz", "liuy", "a"}},
         {"peiz", "my_line", "b"},
         Utf16Le(u"\uFEFF[peiz]\r\nliuy=a\r\nmy_line=b\r\n") + "X",
         "b",
         {{"peiz", "liuy", "a"}}},
        {"a lone CR ends a line",
         "[hosts]\rservice=127.0.0.1:8080\r[peiz]\rliuy=a\r",
         {{"hosts", "service", "127.0.0.1:8080"}, {"peiz", "liuy", "a"}},
         {"peiz", "my_line", "v"},
         "[hosts]\rservice=127.0.0.1:8080\r[peiz]\rliuy=a\rmy_line=v\r",
         "v",
         {{"hosts", "service", "127.0.0.1:8080"}, {"peiz", "liuy", "a"}}},
        {"mixed line ends keep their own",
         "[peiz]\r\nliuy=a\rtt=b\n",
         {{"peiz", "liuy", "a"}, {"peiz", "tt", "b"}},
         {"peiz", "liuy", "c"},
         "[peiz]\r\nliuy=c\rtt=b\n",
         "c",
         {{"peiz", "tt", "b"}}},
        {"code page 936: 0x80 is the euro sign, also next to a pair whose second byte is 0x80",
         "[peiz]\r\nliuy=\x80"
         "5 \xB5\xC1\xCD\xBC \x81\x80\x80\r\n",
         {{"peiz", "liuy", "€5 盗图 亐€"}},
         {"peiz", "my_line", "€ 亐 😀"},
         // "😀" is not in code page 936: its GB18030 four bytes.
         "[peiz]\r\nliuy=\x80"
         "5 \xB5\xC1\xCD\xBC \x81\x80\x80\r\nmy_line=\x80 \x81\x80 \x94\x39\xFC\x36\r\n",
         "€ 亐 😀",
         {{"peiz", "liuy", "€5 盗图 亐€"}}},
        {"a line with the key's name and no \"=\" is that key",
         "[peiz]\r\n  MY_LINE  \r\nmy_line=x\r\nliuy=a\r\n",
         {{"peiz", "my_line", ""}, {"peiz", "liuy", "a"}},
         {"peiz", "my_line", "v"},
         "[peiz]\r\nmy_line=v\r\nmy_line=x\r\nliuy=a\r\n",
         "v",
         {{"peiz", "liuy", "a"}}},
        {"\"[\" without \"]\" starts no section",
         "[peiz\r\nmy_line=a\r\n",
         {{"peiz", "my_line", ""}},
         {"peiz", "my_line", "v"},
         "[peiz\r\nmy_line=a\r\n[peiz]\r\nmy_line=v\r\n",
         "v",
         {}},
        {"\"[\" without \"]\" leaves the keys below in the section above",
         "[hosts]\r\n[peiz\r\nservice=x\r\n",
         {{"hosts", "service", "x"}, {"peiz", "service", ""}},
         {"hosts", "update", "u"},
         "[hosts]\r\n[peiz\r\nservice=x\r\nupdate=u\r\n",
         "u",
         {{"hosts", "service", "x"}}},
        {"writing never splits a section",
         "x\n[peiz\r",
         {{"peiz", "my_line", ""}},
         {"peiz", "my_line", "v"},
         "x\n[peiz\r[peiz]\nmy_line=v\n",
         "v",
         {}},
        {"a new line ending in a lone CR never swallows the empty line below it",
         "[peiz]\rliuy=a\n\n[o]\n",
         {{"peiz", "liuy", "a"}},
         {"peiz", "my_line", "v"},
         "[peiz]\rliuy=a\nmy_line=v\r\n\n[o]\n",
         "v",
         {{"peiz", "liuy", "a"}}},
        {"blanks and quotes that reading drops are kept by quoting",
         "[peiz]\r\nliuy =  \"  a  \"  \r\n",
         {{"peiz", "liuy", "  a  "}},
         {"peiz", "liuy", "  b  "},
         "[peiz]\r\nliuy=\"  b  \"\r\n",
         "  b  ",
         {}},
        {"a line break in a value makes no line",
         "[peiz]\r\nliuy=a\r\n[hosts]\r\nservice=x\r\n",
         {{"hosts", "service", "x"}},
         {"peiz", "liuy", "x\r\n[hosts]\r\nupdate=evil.example:80"},
         "[peiz]\r\nliuy=x [hosts] update=evil.example:80\r\n[hosts]\r\nservice=x\r\n",
         "x [hosts] update=evil.example:80",
         {{"hosts", "service", "x"}, {"hosts", "update", ""}}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(Path(), c.input);
        for (const Value& v : c.before)
            EXPECT_EQ(Read(v.section, v.key), v.value) << v.section << "/" << v.key;
        ASSERT_TRUE(WriteProfileString(path(), c.write.section, c.write.key, c.write.value));
        EXPECT_EQ(Bytes(), c.output);
        EXPECT_EQ(Read(c.write.section, c.write.key), c.readBack);
        for (const Value& v : c.after)
            EXPECT_EQ(Read(v.section, v.key), v.value) << v.section << "/" << v.key;
    }
}

TEST_F(ProfileFile, WrittenValuesReadBackIdenticalInEveryEncoding)
{
    struct Case {
        std::string written;
        std::string readBack;
    } cases[] = {
        {"  我的留言 带空格  ", "  我的留言 带空格  "},
        {"\"quoted\"", "\"quoted\""},
        {"'single'", "'single'"},
        {"\"\"both\"\"", "\"\"both\"\""},
        {" \"x\" ", " \"x\" "},
        {"\"", "\""},
        {"\"open", "\"open"},
        {"close'", "close'"},
        {"\ttab\f", "\ttab\f"},
        {"\u3000全角\u3000", "\u3000全角\u3000"},
        {"€ 5", "€ 5"},
        {"😀", "😀"},
        {"a=b;c%d", "a=b;c%d"},
        {"", ""},
        // Each line break becomes one blank.
        {"x\r\ny", "x y"},
        {"x\ny\rz", "x y z"},
        {"end\r\n", "end "},
        {"\r\n", " "},
    };
    const QByteArray files[] = {"[peiz]\r\nmy_line=keep\r\n", "\xEF\xBB\xBF[peiz]\r\nmy_line=keep\r\n",
                                Utf16Le(u"\uFEFF[peiz]\r\nmy_line=keep\r\n")};
    for (const QByteArray& file : files) {
        WriteFileBytes(Path(), file);
        for (const Case& c : cases) {
            ASSERT_TRUE(WriteProfileString(path(), "peiz", "liuy", c.written));
            EXPECT_EQ(Read("peiz", "liuy"), c.readBack) << c.written << " in " << file.toHex().toStdString();
        }
        EXPECT_EQ(Read("peiz", "my_line"), "keep");
        EXPECT_TRUE(Bytes().startsWith(file.left(3)));
    }
    // The form Windows reads: one pair of double quotes around the value.
    WriteFileBytes(Path(), "");
    ASSERT_TRUE(WriteProfileString(path(), "peiz", "liuy", "'a'"));
    EXPECT_EQ(Bytes(), "[peiz]\r\nliuy=\"'a'\"\r\n");
}

namespace {

// Replaces of the settings file in the folder (renames onto it) and in-place writes to it.
class DirectoryChanges {
public:
    explicit DirectoryChanges(const QString& dir)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(fd, QFile::encodeName(dir).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~DirectoryChanges() { close(fd); }
    void Count(const char* name, int* renames, int* inPlaceWrites) const
    {
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && std::string_view(event->name) == name) {
                    *renames += (event->mask & IN_MOVED_TO) ? 1 : 0;
                    *inPlaceWrites += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int fd;
};

} // namespace

TEST_F(ProfileFile, SeveralKeysInOneReplace)
{
    const QByteArray original = "; made by hand\n[PEIZ]\nMY_LINE = old\nextra=1\n\n[hosts]\nservice=x\n";
    WriteFileBytes(Path(), original);
    {
        DirectoryChanges changes(dir.path());
        ASSERT_TRUE(WriteProfileStrings(path(), "peiz",
                                        {{"my_line", "new"}, {"liuy", "msg"}, {"ts_img", ""}, {"tt", "%0D%0A"}, {"other", ""}}));
        int renames = 0, inPlaceWrites = 0;
        changes.Count("cfg.ini", &renames, &inPlaceWrites);
        EXPECT_EQ(renames, 1);
        EXPECT_EQ(inPlaceWrites, 0);
    }
    const QByteArray written =
        "; made by hand\n[PEIZ]\nmy_line=new\nextra=1\nliuy=msg\nts_img=\ntt=%0D%0A\nother=\n\n[hosts]\nservice=x\n";
    EXPECT_EQ(Bytes(), written);
    EXPECT_EQ(ReadProfileStrings(path(), "Peiz", {"liuy", "MY_LINE", "missing", "tt", "service"}),
              (std::vector<std::string>{"msg", "new", "", "%0D%0A", ""}));

    // All or nothing: one name that cannot be written refuses the whole change.
    EXPECT_FALSE(WriteProfileStrings(path(), "peiz", {{"my_line", "changed"}, {"bad=key", "x"}}));
    EXPECT_FALSE(WriteProfileStrings(path(), "peiz", {{"my_line", "changed"}, {"[hosts]\r\nupdate", "x"}}));
    EXPECT_FALSE(WriteProfileString(path(), "peiz]\r\n[hosts", "update", "x"));
    EXPECT_FALSE(WriteProfileString(path(), "", "update", "x"));
    EXPECT_FALSE(WriteProfileString(path(), "peiz", " ", "x"));
    EXPECT_EQ(Bytes(), written);
}

TEST_F(ProfileFile, OnlyRegularFilesAreOpenedAndReplaced)
{
    const QByteArray cfg = QFile::encodeName(Path());
    struct stat st {};

    MakePipe(Path());
    {
        PipeRescue rescue(Path()); // an open of the pipe would wait for its other end for ever
        EXPECT_EQ(Read("peiz", "my_line"), "");
        EXPECT_FALSE(WriteProfileString(path(), "peiz", "my_line", "v"));
        EXPECT_EQ(ProfileFileProblem(path()), "是管道，不是普通文件");
        EXPECT_TRUE(rescue.End());
    }
    ASSERT_EQ(lstat(cfg.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unlink(cfg.constData());

    // A link to a character device. A node of our own: should a fault replace it, no
    // device of the machine is touched.
    const QByteArray device = QFile::encodeName(dir.filePath("null"));
    if (mknod(device.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        ASSERT_EQ(symlink(device.constData(), cfg.constData()), 0);
        EXPECT_EQ(Read("peiz", "my_line"), "");
        EXPECT_FALSE(WriteProfileString(path(), "peiz", "my_line", "v"));
        EXPECT_EQ(ProfileFileProblem(path()), "是设备，不是普通文件");
        ASSERT_EQ(stat(device.constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(QFile::symLinkTarget(Path()), dir.filePath("null"));
        unlink(cfg.constData());
    }

    ASSERT_TRUE(QDir(dir.path()).mkdir("cfg.ini"));
    EXPECT_EQ(Read("peiz", "my_line"), "");
    EXPECT_FALSE(WriteProfileString(path(), "peiz", "my_line", "v"));
    EXPECT_EQ(ProfileFileProblem(path()), "是文件夹，不是普通文件");
    EXPECT_TRUE(QDir(dir.path()).rmdir("cfg.ini"));

    // A link that leads nowhere is left alone too: writing through it would create a
    // file wherever it points.
    ASSERT_EQ(symlink("missing.ini", cfg.constData()), 0);
    EXPECT_EQ(Read("peiz", "my_line"), "");
    EXPECT_FALSE(WriteProfileString(path(), "peiz", "my_line", "v"));
    EXPECT_EQ(ProfileFileProblem(path()), "是指向不存在文件的链接");
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.ini")));
    unlink(cfg.constData());

    // A link to a regular file is written through; the link stays.
    WriteFileBytes(dir.filePath("real.ini"), "[peiz]\r\nliuy=a\r\n");
    ASSERT_EQ(symlink("real.ini", cfg.constData()), 0);
    EXPECT_EQ(ProfileFileProblem(path()), "");
    EXPECT_EQ(Read("peiz", "liuy"), "a");
    EXPECT_TRUE(WriteProfileString(path(), "peiz", "my_line", "v"));
    EXPECT_EQ(QFile::symLinkTarget(Path()), dir.filePath("real.ini"));
    EXPECT_EQ(ReadFileBytes(dir.filePath("real.ini")), "[peiz]\r\nliuy=a\r\nmy_line=v\r\n");
    unlink(cfg.constData());

    EXPECT_EQ(ProfileFileProblem(path()), ""); // missing
    WriteFileBytes(Path(), "");
    EXPECT_EQ(ProfileFileProblem(path()), ""); // regular
}

TEST_F(ProfileFile, AFileThatCannotBeReadIsNotReplaced)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads everything";
    WriteFileBytes(Path(), "[peiz]\r\nliuy=kept\r\n");
    QFile::setPermissions(Path(), QFile::WriteOwner);
    EXPECT_FALSE(WriteProfileString(path(), "peiz", "my_line", "v"));
    QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(Bytes(), "[peiz]\r\nliuy=kept\r\n");
}

TEST_F(ProfileFile, RandomFilesKeepTheOtherValuesAndGiveBackTheWrittenOne)
{
    // Pieces of the lines a hand-edited file is made of, in every odd combination.
    const std::vector<std::u16string> pieces = {
        u"[peiz]", u"[PEIZ ]", u"[peiz", u"[hosts]", u"[x]", u"]", u"my_line", u"MY_LINE", u"liuy", u"service",
        u"=", u" ", u"\t", u"\"", u"'", u";", u"\r", u"\n", u"\r\n", u"x", u"盗图", u"€"};
    const std::vector<std::string> values = {"", " ", "\"", "'", "\r\n", "\r", "x", "€", "=", "[peiz]", "盗图"};
    const Value probes[] = {{"peiz", "liuy", ""}, {"peiz", "service", ""}, {"hosts", "service", ""},
                            {"hosts", "my_line", ""}, {"x", "liuy", ""}};
    std::mt19937 random(15);
    for (int round = 0; round < 400; ++round) {
        std::u16string text;
        for (int n = std::uniform_int_distribution(0, 30)(random); n > 0; --n)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const QString qtext = QString::fromStdU16String(text);
        QByteArray input;
        switch (round % 3) {
        case 0:
            input = ToGb18030(FromQt(qtext));
            break;
        case 1:
            input = "\xEF\xBB\xBF" + qtext.toUtf8();
            break;
        default:
            input = Utf16Le(u"\uFEFF" + text);
        }
        std::string value;
        for (int n = std::uniform_int_distribution(0, 4)(random); n > 0; --n)
            value += values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
        std::string expected;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                continue;
            expected += (value[i] == '\r' || value[i] == '\n') ? ' ' : value[i];
        }

        WriteFileBytes(Path(), input);
        std::vector<std::string> before;
        for (const Value& p : probes)
            before.push_back(Read(p.section, p.key));
        ASSERT_TRUE(WriteProfileString(path(), "peiz", "my_line", value));
        const QByteArray once = Bytes();
        ASSERT_EQ(Read("peiz", "my_line"), expected) << once.toHex().toStdString();
        for (std::size_t i = 0; i < std::size(probes); ++i)
            ASSERT_EQ(Read(probes[i].section, probes[i].key), before[i]) << once.toHex().toStdString();
        ASSERT_TRUE(once.startsWith(input.left(round % 3 == 1 ? 3 : round % 3 == 2 ? 2 : 0)));
        // The same write again changes nothing: the key was found where it was put.
        ASSERT_TRUE(WriteProfileString(path(), "peiz", "my_line", value));
        ASSERT_EQ(Bytes(), once) << input.toHex().toStdString();
    }
}
