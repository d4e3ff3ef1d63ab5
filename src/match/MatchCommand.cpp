/*
 * Runs matching from the command line. It parses the options, expands the given paths into picture
 * files, prepares the originals and waits for them. It then writes a CSV header and one row per
 * candidate, in input order, to the --csv file or to standard output. Problems with originals and
 * the progress count go to standard error.
 */
#include "match/MatchCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "base/CsvFile.h"
#include "base/FileError.h"
#include "base/FileReplacer.h"
#include "base/PrivateDirectory.h"
#include "match/MatchEngine.h"
#include "match/PictureFiles.h"

const char* const MatchUsage =
    "用法：qorvix match --originals 路径... --candidates 路径... [--csv 文件]\n"
    "\n"
    "在候选图片中找出盗用你的原图的图片：裁剪、缩放、镜像、调色、轻微旋转、\n"
    "加框、加水印或价格条、拼进拼图或截图、换格式另存的都能找到。\n"
    "路径是一张图片或一个文件夹（连同子文件夹里的 JPEG、PNG、WebP、BMP、GIF 图片）。\n"
    "\n"
    "结果是 CSV（UTF-8 带 BOM，CR LF 换行），写入 --csv 给出的文件，没有给出时写到\n"
    "标准输出。表头为“候选图片,原图,相似度,结论,说明”，每张候选图片一行：它的路径、\n"
    "最像的原图的路径（没有时为空）、相似度 0-100、结论（盗图、疑似、无关或无法读取）\n"
    "和说明（找到了什么，或为什么无法读取）。\n"
    "\n"
    "准备好的原图保存在数据目录的 match-cache 文件夹里（~/.local/share/Morvane/\n"
    "MorvanePictrel/match-cache/），下次用同样的原图时不必重新准备；它最多占用\n"
    "1.5 GB，超出时删去最久没用过的。\n"
    "\n"
    "退出码：0 比对完成；1 无法准备原图或无法写入结果；2 用法有误。\n";

namespace {

struct MatchArguments {
    QStringList originals;
    QStringList candidates;
    QString csv;
    bool help = false;
};

// Prints the problem, then the whole usage, to stderr, and gives exit code 2.
int BadUsage(const QString& problem)
{
    std::fprintf(stderr, "qorvix match：%s\n\n", problem.toUtf8().constData());
    std::fputs(MatchUsage, stderr);
    return 2;
}

// Empty when the arguments are usable, else the problem.
QString Parse(int argc, const char* const* argv, MatchArguments& args)
{
    // list is where bare paths go: the last of --originals or --candidates seen. It starts empty,
    // so a path before either is rejected. "match --originals a b --candidates c" gives originals
    // a and b and candidate c. Parsing starts at argv[2] because argv[1] is the command name.
    QStringList* list = nullptr;
    bool csvSeen = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
        } else if (arg == "--originals") {
            list = &args.originals;
        } else if (arg == "--candidates") {
            list = &args.candidates;
        } else if (arg == "--csv") {
            if (csvSeen)
                return QStringLiteral("--csv 只能给一次");
            if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--"))
                return QStringLiteral("--csv 后面缺少文件名");
            csvSeen = true;
            args.csv = QFile::decodeName(argv[++i]);
            // A bare path right after the --csv file name is rejected rather than joined to the
            // earlier list.
            list = nullptr;
        } else if (arg.starts_with("-") && arg.size() > 1) {
            return QStringLiteral("无法识别的选项“%1”").arg(QFile::decodeName(argv[i]));
        } else if (list) {
            list->append(QFile::decodeName(argv[i]));
        } else {
            return QStringLiteral("不接受参数“%1”").arg(QFile::decodeName(argv[i]));
        }
    }
    // --help wins over missing lists and is answered before any picture is read.
    if (args.help)
        return {};
    if (args.originals.isEmpty())
        return QStringLiteral("缺少 --originals 和原图的路径");
    if (args.candidates.isEmpty())
        return QStringLiteral("缺少 --candidates 和候选图片的路径");
    return {};
}

std::string Row(const QStringList& fields)
{
    std::vector<std::string> texts;
    for (const QString& field : fields)
        texts.push_back(field.toStdString());
    return CsvLine(texts);
}

} // namespace

int RunMatchCommand(int argc, const char* const* argv)
{
    MatchArguments args;
    if (const QString problem = Parse(argc, argv, args); !problem.isEmpty())
        return BadUsage(problem);
    if (args.help) {
        std::fputs(MatchUsage, stdout);
        return 0;
    }
    // The image format plugins are found through the application.
    int appArgc = 1;
    // Qt sees only the program name, so the match options are not taken as its own.
    char* appArgv[] = {const_cast<char*>(argv[0]), nullptr};
    QCoreApplication app(appArgc, appArgv);

    QStringList missing;
    const QStringList originals = PictureFiles(args.originals, &missing);
    const QStringList candidates = PictureFiles(args.candidates, &missing);
    // Paths that do not exist, from either list, are named together in one usage error.
    if (!missing.isEmpty())
        return BadUsage(QStringLiteral("找不到“%1”").arg(missing.join(QStringLiteral("”、“"))));

    // The program's own data directory, as the window's (the application's names set the same).
    QCoreApplication::setApplicationName(QStringLiteral("MorvanePictrel"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));
    // The cache lives in the window's data directory, which is the user's alone.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    MakePrivateDirectory(data);
    MatchEngine engine(MatchSettings{}, MatchCacheFolder(data));
    QList<PictureInput> originalInputs;
    for (const QString& path : originals)
        originalInputs.append({path, std::nullopt});
    // Blocks until preparation ends; after that, Originals() returns the set.
    engine.SetOriginals(originalInputs).waitForFinished();
    const std::shared_ptr<const OriginalSet> prepared = engine.Originals();
    // An original that cannot be prepared is named and left out; the others are matched.
    const QList<OriginalProblem> problems = engine.Problems();
    for (const OriginalProblem& problem : problems) {
        std::fprintf(stderr, "qorvix match：原图无法读取：%s（%s）\n", problem.name.toUtf8().constData(),
                     problem.problem.toUtf8().constData());
    }
    // Matched like the others, but none of their copies can be told from chance.
    for (const PlainOriginal& plain : engine.Report().plain)
        std::fprintf(stderr, "qorvix match：%s\n", PlainOriginalNotice(plain.name).toUtf8().constData());
    // With no readable original, the exit code is 1 when some original was read but failed
    // analysis or preparation (the prefix of its problem text tells which), and 2 otherwise.
    if (!prepared || prepared->ReadableCount() == 0) {
        // Pictures that were read but could not be analysed are no usage error.
        const bool failed = std::any_of(problems.begin(), problems.end(), [](const OriginalProblem& p) {
            return p.problem.startsWith(QStringLiteral("无法分析")) || p.problem.startsWith(QStringLiteral("无法准备"));
        });
        if (failed) {
            std::fputs("qorvix match：没有可以使用的原图\n", stderr);
            return 1;
        }
        return BadUsage(QStringLiteral("没有可以读取的原图"));
    }

    // An empty candidate list is only a warning: the header is still written and the exit code is
    // 0.
    if (candidates.isEmpty()) {
        std::fprintf(stderr, "qorvix match：候选图片里没有图片：%s\n",
                     args.candidates.join(QStringLiteral("、")).toUtf8().constData());
    }

    // An existing result file is replaced only by a whole new one.
    FileReplacer file(args.csv);
    auto cannotWrite = [&] {
        std::fprintf(stderr, "qorvix match：无法写入“%s”：%s\n", args.csv.toUtf8().constData(),
                     file.Problem().toUtf8().constData());
        return 1;
    };
    // The result file is opened only with --csv; without it, file stays unused and rows go to
    // stdout.
    if (!args.csv.isEmpty() && !file.Open())
        return cannotWrite();
    auto write = [&](const std::string& text) {
        // A write to stdout always reports success here; its failure shows only at the flush at
        // the end.
        if (args.csv.isEmpty()) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return true;
        }
        return file.Write(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    };
    // The header is preceded by the UTF-8 byte order mark.
    if (!write("\xEF\xBB\xBF" + Row({QStringLiteral("候选图片"), QStringLiteral("原图"), QStringLiteral("相似度"),
                                    QStringLiteral("结论"), QStringLiteral("说明")})))
        return cannotWrite();

    QList<PictureInput> candidateInputs;
    for (const QString& path : candidates)
        candidateInputs.append({path, std::nullopt});
    QFuture<MatchResult> results = engine.Match(candidateInputs);
    // The count is redrawn in place with a carriage return, and only when stderr is a terminal, so
    // output piped elsewhere gets no progress.
    const bool progress = isatty(STDERR_FILENO) != 0;
    // In the order given, each row as soon as it and those before it are judged.
    for (int i = 0; i < candidateInputs.size(); ++i) {
        // resultAt waits for candidate i, so rows keep the input order even when later candidates
        // are judged first.
        const MatchResult r = results.resultAt(i);
        if (!write(Row({r.candidateName, r.originalName, QString::number(r.similarity),
                        QString::fromUtf8(VerdictText(r.verdict)), r.note}))) {
            // The rest is not waited for: nothing more could be kept.
            results.cancel();
            // Ends the progress line so the error starts on a line of its own.
            if (progress)
                std::fputs("\n", stderr);
            return cannotWrite();
        }
        if (progress)
            std::fprintf(stderr, "\r已比对 %d / %lld 张", i + 1, static_cast<long long>(candidateInputs.size()));
    }
    if (progress && !candidateInputs.isEmpty())
        std::fputs("\n", stderr);
    // Flushing brings out any earlier stdout write error, reported with the reason errno holds.
    if (args.csv.isEmpty() && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        std::fprintf(stderr, "qorvix match：无法写出结果：%s\n", FileErrorReason(errno).toUtf8().constData());
        return 1;
    }
    // Commit is what puts the new file in place; if it fails, the command returns 1 like any other
    // write failure.
    if (!args.csv.isEmpty() && !file.Commit())
        return cannotWrite();
    return 0;
}
