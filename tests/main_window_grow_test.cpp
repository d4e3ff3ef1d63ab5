// The main window grows: at the template's size every control is where it was; the
// extra width goes to the browser, the extra height to the browser, the link box and
// the log box; it never shrinks below the template's size.
#include "support/RunWindow.h"

namespace {

struct Places {
    QSize window;
    QRect browser, linkBox, myLink, message, log, start, stop, help;
};

Places Now()
{
    Globals& g = G();
    auto at = [](int id) { return WindowBase::FindDialogItem(G().MainWindowHandle, id)->geometry(); };
    return {g.MainWindowHandle->size(), g.MainBrowser.GetHandle()->geometry(), at(1009), at(1008), at(1014), at(1005),
            at(1001), at(1015), at(1004)};
}

void ExpectPlaces(const Places& got, const Places& want, const char* when)
{
    EXPECT_EQ(got.window, want.window) << when;
    EXPECT_EQ(got.browser, want.browser) << when;
    EXPECT_EQ(got.linkBox, want.linkBox) << when;
    EXPECT_EQ(got.myLink, want.myLink) << when;
    EXPECT_EQ(got.message, want.message) << when;
    EXPECT_EQ(got.log, want.log) << when;
    EXPECT_EQ(got.start, want.start) << when;
    EXPECT_EQ(got.stop, want.stop) << when;
    EXPECT_EQ(got.help, want.help) << when;
}

TEST_F(RunWindowTest, TheWindowGrowsIntoTheBrowserAndTheTwoBoxesAndNeverBelowItsTemplate)
{
    const Places atTemplate = {{816, 518},         {325, 8, 480, 500}, {5, 34, 306, 112}, {68, 163, 243, 24},
                               {68, 361, 243, 24}, {5, 400, 243, 107}, {252, 400, 60, 36}, {252, 439, 60, 36},
                               {252, 483, 60, 24}};
    // 200 wider, 200 higher: 100 more for each box, what lies below the link box 100 lower.
    const Places grown = {{1016, 718},        {325, 8, 680, 700}, {5, 34, 306, 212}, {68, 263, 243, 24},
                          {68, 461, 243, 24}, {5, 500, 243, 207}, {252, 500, 60, 36}, {252, 539, 60, 36},
                          {252, 683, 60, 24}};
    RunMainWindow([&] {
        QWidget* window = G().MainWindowHandle;
        ExpectPlaces(Now(), atTemplate, "as built");
        window->resize(1016, 718);
        ASSERT_TRUE(WaitUntil([] { return G().MainBrowser.GetHandle()->width() == 680; }));
        ExpectPlaces(Now(), grown, "grown");
        window->resize(600, 400);
        ASSERT_TRUE(WaitUntil([] { return G().MainBrowser.GetHandle()->width() == 480; }));
        ExpectPlaces(Now(), atTemplate, "asked to shrink below the template");
        EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    });
}

} // namespace
