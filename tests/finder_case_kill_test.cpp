// The program killed (SIGKILL) while a search writes what it finds into the case book:
// the book opens again and holds every case the search had committed, and is sound.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <set>

#include "cases/CaseBook.h"
#include "finderui/FinderWindow.h"
#include "finderui/SearchTab.h"
#include "support/NamedWidget.h"
#include "support/PlantedCopies.h"
#include "support/RunWindow.h"

namespace {

// The item numbers of every case the book holds, by a blank apart.
std::string CasesIn(const CaseBook& book)
{
    std::string items;
    for (const CaseRow& row : book.Queries().Cases({}, std::nullopt, 100000))
        items += (items.empty() ? "" : " ") + row.item;
    return items;
}

// The child: the real main window and finder on a catalog of many copies; after each
// event the book commits it says which cases the book holds. It runs until killed.
TEST_F(RunWindowTest, DISABLED_SearchWritesCasesUntilKilled)
{
    const QImage original = planted::Scene(5300, QSize(800, 800));
    QJsonArray catalog;
    for (int n = 0; n < 60; ++n) {
        const QString path = QStringLiteral("/p/k-%1.jpg").arg(n);
        const QImage picture = n % 2 ? planted::Resized(original, 0.5 + 0.005 * n) : planted::Scene(700 + quint32(n), QSize(500, 500));
        ASSERT_TRUE(market.ServeFile(path, planted::Encoded(picture, "JPEG", 85), QStringLiteral("image/jpeg")));
        catalog.append(QJsonObject{{"id", QString::number(9600000 + n)}, {"title", QStringLiteral("同款 %1").arg(n)},
                                   {"picture", path}, {"gallery", QJsonArray{path}}});
    }
    ASSERT_TRUE(market.SetCatalog(QJsonObject{{"items", catalog}, {"pages", QJsonObject{{"per_page", 20}}}}));
    RunMainWindow([&] {
        ASSERT_TRUE(Prepare());
        Globals& g = G();
        const QString path = dir.filePath(QStringLiteral("原图.jpg"));
        WriteFileBytes(path, planted::Encoded(original, "JPEG", 90));
        g.Images.SetImagePaths = {FromQt(path), "", "", "", ""};
        ASSERT_TRUE(g.Cases && g.Cases->IsOpen());
        ASSERT_TRUE(WaitUntil([&] { return !g.Cases->Busy(); }));
        std::printf("data %s\n", ProgramDataDirectory().toUtf8().constData());
        std::fflush(stdout);
        QObject::connect(g.Cases.get(), &CaseBook::changed, [&] {
            std::printf("committed %s\n", CasesIn(*G().Cases).c_str());
            std::fflush(stdout);
        });
        emit qobject_cast<QLabel*>(WindowBase::FindDialogItem(g.MainWindowHandle, 1017))->linkActivated(QStringLiteral("#0"));
        FinderWindow& finder = *g.Finder;
        Named<QLineEdit>(finder.Window(), QStringLiteral("搜索词"))->setText(QStringLiteral("同款"));
        finder.Search().Start();
        WaitUntil([] { return false; }, 600000); // until killed
    });
}

TEST(FinderCaseKill, TheBookHoldsEveryCaseCommittedBeforeTheKill)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int killAfter = int(QRandomGenerator(seed).bounded(1, 12));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // What the killed child leaves (its folders, its book) is inside ours, and goes with it.
    environment.insert(QStringLiteral("TMPDIR"), scratch.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RunWindowTest.DISABLED_SearchWritesCasesUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray output;
    int events = 0;
    std::set<std::string> committed; // every case the child's book held after a commit
    QString data;
    const auto read = [&] {
        output += child.readAllStandardOutput();
        events = 0;
        // Only whole lines: the kill may cut the last one short.
        const QList<QByteArray> lines = output.left(output.lastIndexOf('\n') + 1).split('\n');
        for (const QByteArray& line : lines) {
            if (line.startsWith("data "))
                data = QString::fromUtf8(line.mid(5));
            if (line.startsWith("committed ")) {
                ++events;
                for (const QByteArray& item : line.mid(10).split(' '))
                    if (!item.isEmpty())
                        committed.insert(item.toStdString());
            }
        }
    };
    ASSERT_TRUE(WaitUntil([&] {
        read();
        return events >= killAfter || child.state() == QProcess::NotRunning;
    }, 300000)) << output.toStdString();
    ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    read();
    ASSERT_FALSE(data.isEmpty());
    ASSERT_FALSE(committed.empty());

    std::vector<std::string> log;
    CaseBook book([&log](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(book.Open(data));
    ASSERT_TRUE(WaitUntil([&] { return !book.Busy(); }));
    EXPECT_TRUE(log.empty()) << log.front();
    // The very cases, not as many others: each one the child saw committed, with its find.
    for (const std::string& item : committed) {
        const std::optional<CaseRow> row = book.Queries().Case(item);
        ASSERT_TRUE(row) << "case " << item << " was committed before the kill\n" << output.toStdString();
        EXPECT_TRUE(row->verdict == "盗图" || row->verdict == "疑似") << item << " " << row->verdict;
        EXPECT_FALSE(book.Queries().History(item).empty()) << item;
    }
    EXPECT_TRUE(QDir(data).entryList({QStringLiteral("cases.sqlite.bad-*")}).isEmpty());
}

} // namespace
