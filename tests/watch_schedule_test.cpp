// The watches' schedule on a real case book, with a clock the test moves: a week passes
// in well under a second, and the runner answers as the finder would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <vector>

#include "base/Clock.h"
#include "cases/CaseBook.h"
#include "find/WatchKeeper.h"
#include "find/WatchSchedule.h"
#include "support/CaseFixtures.h"
#include "support/TestSupport.h"

namespace {

// The clock the keeper and the runner both read: tests move time only by setting now, so time
// stands still between Pass calls and jumps as far as a test asks.
class TestClock final : public Clock {
public:
    QDateTime now = LocalTime("2026-12-14 00:00:00");
    QDateTime Now() const override { return now; }
};

// Answers each run at once with the outcome the test sets, and keeps what ran when.
class ScriptedRunner final : public WatchRunner {
public:
    // Holds a reference to the fixture's clock to note the time of each run, so the clock must
    // outlive the runner; the fixture declares it first.
    explicit ScriptedRunner(const TestClock& clock) : clock_(clock) {}
    bool Busy() const override { return busy; }
    // running_ catches a second Run before the first has finished. With hold set, the callback is
    // kept and the run stays open until Release or Stop; otherwise it finishes at once with the
    // outcome in next.
    void Run(const Watch& watch, Finished finished) override
    {
        EXPECT_FALSE(running_) << "two watches at once";
        running_ = true;
        runs.push_back({watch.id, clock_.now});
        if (hold) {
            held_ = std::move(finished);
            return;
        }
        running_ = false;
        finished(next);
    }
    // Drops a held run without calling it back, so a stopped run never reports an outcome.
    void Stop() override
    {
        running_ = false;
        held_ = {};
    }
    // Ends a held run by calling its kept callback with next; if nothing is held, it only clears
    // running_.
    void Release()
    {
        running_ = false;
        if (Finished finished = std::move(held_))
            finished(next);
    }
    int RunsOf(qint64 id) const
    {
        int count = 0;
        for (const auto& run : runs)
            count += run.first == id;
        return count;
    }

    bool busy = false;
    bool hold = false;
    WatchOutcome next;
    std::vector<std::pair<qint64, QDateTime>> runs;

private:
    const TestClock& clock_;
    bool running_ = false;
    Finished held_;
};

// Builds a keyword watch with the given interval in minutes, leaving the window, pages and every
// other field at their defaults.
Watch Every(int minutes, const QString& keywords)
{
    Watch watch;
    watch.kind = WatchKind::Keywords;
    watch.keywords = keywords;
    watch.intervalMinutes = minutes;
    return watch;
}

class WatchScheduleBook : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }

    // The keeper is reset before the book is replaced because it was built on book->Watches(). dir
    // is kept, so the new book opens the same stored watches, which is how a program restart is
    // imitated.
    void Reopen()
    {
        keeper.reset();
        book = std::make_unique<CaseBook>();
        ASSERT_TRUE(book->Open(dir.path()));
        ASSERT_TRUE(WaitUntil([&] { return !book->Busy(); }));
        keeper = std::make_unique<WatchKeeper>(book->Watches(), clock, runner);
        keeper->SetLoginSettle(0);
    }

    // Moves the clock a minute at a time, looking for due watches after each, as the
    // keeper's own timer does.
    void Pass(int minutes)
    {
        // Each minute gets four Tick and event-loop turns, so a run that ends and the next due
        // watch can both go within that one minute.
        for (int i = 0; i < minutes; ++i) {
            clock.now = clock.now.addSecs(60);
            // A run's end and the next due watch's turn each take a pass of the event loop.
            for (int turn = 0; turn < 4; ++turn) {
                keeper->Tick();
                QCoreApplication::processEvents();
            }
        }
    }

    QTemporaryDir dir;
    TestClock clock;
    ScriptedRunner runner{clock};
    std::unique_ptr<CaseBook> book;
    std::unique_ptr<WatchKeeper> keeper;
};

// Windows are minutes since midnight, with the end left out: 06:00 is outside 22:00–06:00.
// FirstAllowed returns the given time when it is inside, or else the next window start, which for
// morning at 07:00 is 01:00 the next day.
TEST(WatchWindow, HoursOfTheDayIncludingPastMidnight)
{
    Watch night = Every(60, "x");
    night.windowStart = 22 * 60;
    night.windowEnd = 6 * 60;
    Watch morning = Every(60, "x");
    morning.windowStart = 60;
    morning.windowEnd = 7 * 60;
    struct Case {
        const Watch* watch;
        const char* time;
        bool inside;
        const char* firstAllowed;
    } cases[] = {
        {&night, "2026-12-14 23:30:00", true, "2026-12-14 23:30:00"},
        {&night, "2026-12-14 05:59:00", true, "2026-12-14 05:59:00"},
        {&night, "2026-12-14 06:00:00", false, "2026-12-14 22:00:00"},
        {&morning, "2026-12-14 00:30:00", false, "2026-12-14 01:00:00"},
        {&morning, "2026-12-14 07:00:00", false, "2026-12-15 01:00:00"},
        {&morning, "2026-12-14 01:00:00", true, "2026-12-14 01:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(WatchSchedule::InWindow(*c.watch, LocalTime(c.time)), c.inside);
        EXPECT_EQ(WatchSchedule::FirstAllowed(*c.watch, LocalTime(c.time)), LocalTime(c.firstAllowed));
    }
}

// Over 7 days, the six-hour watch runs 7 × 4 = 28 times and the daily one 7 times. The hourly
// night watch runs only from 01:00 to 06:00, 6 times a night, for 42 in all.
TEST_F(WatchScheduleBook, AWeekRunsEachWatchAtItsIntervalOneAtATime)
{
    const qint64 hourly = keeper->Add(Every(6 * 60, "碎花连衣裙"));
    ASSERT_NE(hourly, 0) << book->Watches().Problem().toStdString();
    const qint64 daily = keeper->Add(Every(24 * 60, "夏季"));
    Watch night = Every(60, "夜间");
    night.windowStart = 60;
    night.windowEnd = 7 * 60;
    const qint64 nightly = keeper->Add(night);
    Pass(7 * 24 * 60);
    EXPECT_EQ(runner.RunsOf(hourly), 28);
    EXPECT_EQ(runner.RunsOf(daily), 7);
    EXPECT_EQ(runner.RunsOf(nightly), 7 * 6);
    for (const auto& [id, when] : runner.runs)
        if (id == nightly) {
            EXPECT_TRUE(when.time().hour() >= 1 && when.time().hour() < 7) << when.toString().toStdString();
        }
}

// Both watches first run at 00:01. After three days' sleep they each run once more, not once for
// every missed interval.
TEST_F(WatchScheduleBook, AGapOfThreeDaysRunsEachWatchOnceAndARestartKeepsTheTimes)
{
    const qint64 a = keeper->Add(Every(60, "a"));
    const qint64 b = keeper->Add(Every(12 * 60, "b"));
    Pass(1);
    ASSERT_EQ(runner.runs.size(), 2u);

    // The machine sleeps three days.
    clock.now = clock.now.addDays(3);
    Pass(1);
    EXPECT_EQ(runner.RunsOf(a), 2);
    EXPECT_EQ(runner.RunsOf(b), 2);

    // The program closes and starts again half an hour later: the book holds the next times.
    Pass(30);
    // a last ran at 3 days plus 00:02, so 59 minutes later it is not yet due. Two more minutes
    // take it past its hour, and the times that count are the ones the reopened book read back.
    Reopen();
    Pass(29);
    EXPECT_EQ(runner.RunsOf(a), 2);
    Pass(2);
    EXPECT_EQ(runner.RunsOf(a), 3);
    EXPECT_EQ(runner.RunsOf(b), 2);
    const std::optional<Watch> stored = book->Watches().Find(b);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->nextRun, stored->lastRun.addSecs(12 * 3600));
}

// The first run answers NeedsLogin, so b never starts; 180 minutes pass with no run at all. After
// LoginSeen, a runs again first and b then gets its first run in the same minute.
TEST_F(WatchScheduleBook, ALogInPagePausesEveryWatchUntilTheLogInIsSeen)
{
    const qint64 a = keeper->Add(Every(60, "a"));
    const qint64 b = keeper->Add(Every(60, "b"));
    runner.next.kind = WatchOutcome::Kind::NeedsLogin;
    Pass(1);
    EXPECT_TRUE(keeper->WaitingForLogin());
    ASSERT_EQ(runner.runs.size(), 1u);
    Pass(180);
    EXPECT_EQ(runner.runs.size(), 1u) << "nothing runs while the log-in is missing";

    runner.next = {};
    keeper->LoginSeen();
    Pass(1);
    EXPECT_EQ(runner.RunsOf(a), 2);
    EXPECT_EQ(runner.RunsOf(b), 1);
    EXPECT_FALSE(keeper->WaitingForLogin());
    EXPECT_EQ(book->Watches().Find(a)->failures, 0);
}

// While the runner is busy, nothing runs even past the due time. One failure does not mark the
// watch; after the third failed run, Failing is set and the last reason is kept.
TEST_F(WatchScheduleBook, ASearchByHandGoesFirstAndThreeFailuresMarkTheWatch)
{
    const qint64 a = keeper->Add(Every(60, "a"));
    runner.busy = true;
    Pass(90);
    EXPECT_TRUE(runner.runs.empty());
    runner.busy = false;
    runner.next.kind = WatchOutcome::Kind::Failed;
    runner.next.reason = QStringLiteral("页面打不开（429）");
    Pass(1);
    EXPECT_FALSE(book->Watches().Find(a)->Failing());
    Pass(120);
    const std::optional<Watch> watch = book->Watches().Find(a);
    EXPECT_EQ(runner.RunsOf(a), 3);
    EXPECT_TRUE(watch->Failing());
    EXPECT_EQ(watch->lastReason, QStringLiteral("页面打不开（429）"));
}

// With hold set, a's run stays open, so five minutes bring no second run. After Release, b goes
// next. The pause ends b's open run; after 300 paused minutes, each watch runs only once.
TEST_F(WatchScheduleBook, ARunUnderWayHoldsTheOthersAndAPauseEndsIt)
{
    keeper->Add(Every(60, "a"));
    const qint64 b = keeper->Add(Every(60, "b"));
    runner.hold = true;
    Pass(5);
    ASSERT_EQ(runner.runs.size(), 1u);
    runner.Release();
    QCoreApplication::processEvents();
    Pass(1);
    EXPECT_EQ(runner.RunsOf(b), 1);

    keeper->SetPaused(true);
    EXPECT_FALSE(keeper->Running());
    Pass(300);
    EXPECT_EQ(runner.runs.size(), 2u);
    keeper->SetPaused(false);
    runner.hold = false;
    Pass(1);
    EXPECT_EQ(runner.runs.size(), 4u) << "each watch once, after the pause";
}

} // namespace
