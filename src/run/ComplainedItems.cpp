#include "run/ComplainedItems.h"

#include "browser/PageDriver.h"
#include "run/PageWait.h"
#include "run/RunText.h"
#include "shell/Feedback.h"
#include "shell/Globals.h"
#include "shell/Settings.h"

std::string ReadComplainedItems()
{
    PageDriver driver;
    driver.AttachToWindow(G().MainBrowser.GetHandle());
    AppendLog("正在获取已投诉商品ID列表");
    driver.NavigatePage(ServiceUrl(HistoryPagePath));
    WaitPageReady();
    return ExtractComplainedItems(driver.ReadPage("innerText"));
}
