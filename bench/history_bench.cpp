// The history filter on a large batch: 10,000 links against a history page of 10,000
// entries, item numbers read from both and compared through a set.
#include <QElapsedTimer>
#include <cstdio>
#include <string>

#include "base/ItemNumbers.h"
#include "run/RunText.h"

int main()
{
    constexpr int Entries = 10000;
    constexpr int Links = 10000;
    std::string history;
    for (int i = 0; i < Entries; ++i)
        history += "商品编号:" + std::to_string(35000000000LL + 2 * i) + " 2024-05-01 10:12 图片盗用 处理中\r\n";
    std::string links;
    for (int i = 0; i < Links; ++i)
        links += (i % 2 ? "https://item.taobao.com/item.htm?spm=a1z10&id=" : "") + std::to_string(35000000000LL + i) +
                 "\r\n";

    double best = 1e9;
    std::size_t dropped = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        const LinkFilterResult result = FilterLinks(links, ComplainedItemNumbers(history));
        best = std::min(best, clock.nsecsElapsed() / 1e6);
        dropped = result.dropped.size();
    }
    const double target = 100.0;
    std::printf("history filter, %d links x %d entries: %.1f ms (best of 5), %zu dropped; target < %.0f ms: %s\n",
                Links, Entries, best, dropped, target, best < target ? "met" : "NOT met");
    return 0;
}
