#include <gtest/gtest.h>

#include "run/RunText.h"

TEST(RunText, HistoryItemNumbersTable)
{
    using Set = ItemNumberSet;
    struct Case {
        const char* page;
        Set items;
    } cases[] = {
        {"商品编号:12345678 2012-05-01", {"12345678"}},
        {"商品编号:35012345678 2024-03-09 图片盗用 处理中", {"35012345678"}}, // any year
        {"商品编号: 123456 2031-01-01", {"123456"}},                          // blank before the digits
        {"商品编号:　９８７ 2023", {"987"}},                                   // full-width blank and digits
        {"商品编号:007 2021", {"7"}},                                          // leading zeros do not count
        {"商品编号:111 2012 商品编号:222 2012", {"111", "222"}},              // every entry, also on one line
        {"x\r\n商品编号:1 2014\r\n\r\n商品编号:1 2015\r\n", {"1"}},
        {"商品编号:555", {"555"}},                                             // no date
        {"商品编号: 123 456 2011-01-01", {"123"}},                             // a blank ends the number
        {"商品编号：333 2012", {}},                                            // full-width colon: another text
        {"商品编号:abc 2020", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComplainedItemNumbers(c.page), c.items) << c.page;
}

TEST(RunText, ItemNumberOfALinkTable)
{
    struct Case {
        const char* line;
        const char* item;
    } cases[] = {
        {"https://item.taobao.com/item.htm?id=36098765432", "36098765432"},
        {"http://item.taobao.com/item.htm?spm=a1z10&id=36098765432&ns=1", "36098765432"}, // anywhere in the query
        {"https://detail.tmall.com/item.htm?id=123#desc", "123"},
        {"https://detail.tmall.com/item.htm?x=1#id=9", ""},      // the fragment is not the query
        {"https://x.example/item.htm?id=1&id=2", "1"},           // the first one wins
        {"HTTPS://X.EXAMPLE/item.htm?ID=55", "55"},              // any letter case
        {"https://x.example/item.htm?pid=12&xid=3", ""},         // other names ending in "id"
        {"https://x.example/item.htm?id=", ""},
        {"https://x.example/item.htm?id=12a", ""},
        {"https://x.example/item.htm?id=0012", "12"},
        {"https://x.example/a?id=5 ", "5"},                       // blanks around the line
        {"456", "456"},
        {" 　４５６　", "456"},
        {"https://m.tb.cn/h.abc", ""},                            // a short link
        {"ftp://x.example/?id=1", ""},
        {"商品 123", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemNumberOfLink(c.line), c.item) << c.line;
    EXPECT_EQ(ItemNumberOfLink("https://x.example/?id=" + std::string(100000, '7')), std::string(100000, '7'));
}

TEST(RunText, LinkFilterDropsBlanksAndItemsInTheHistory)
{
    const ItemNumberSet complained = {"123456", "789", "36098765432"};
    const LinkFilterResult r = FilterLinks(
        "456\r\n\r\n  \r\n　\r\nhttps://item.taobao.com/item.htm?id=36098765432\r\n789 \r\n789\r\n"
        "https://item.taobao.com/item.htm?id=17890\r\nhttps://item.taobao.com/item.htm?id=5&ref=123456\r\n"
        "https://s.click.example/abc\r\nlast",
        complained);
    // Items are compared whole: "456" is another item than 123456, 17890 another than
    // 789, and a complained number elsewhere in a link does not make it that item.
    // Kept lines stay exactly as typed.
    EXPECT_EQ(r.kept, "456\r\nhttps://item.taobao.com/item.htm?id=17890\r\n"
                      "https://item.taobao.com/item.htm?id=5&ref=123456\r\nhttps://s.click.example/abc\r\nlast\r\n");
    EXPECT_EQ(r.dropped,
              (std::vector<std::string>{"https://item.taobao.com/item.htm?id=36098765432", "789 ", "789"}));

    EXPECT_EQ(FilterLinks("", complained).kept, "");
    EXPECT_EQ(FilterLinks("a\r\n", {}).kept, "a\r\n");
    EXPECT_EQ(SplitCrLf("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitCrLf("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
}

TEST(RunText, UploadQueueCheck)
{
    // The page fills its items in upload order: slots 1 and 3 chosen show in items 1 and 2.
    auto queue = [](const char* a, const char* b, const char* c) {
        return std::string("<UL id=J_UploaderQueue_Highlights><LI>") + a + "></LI><LI>" + b + "></LI><LI>" + c +
               "></LI><LI></LI><LI></LI></UL><H3>其它凭证</H3>";
    };
    const char* img = "<IMG src=http://img.localhost:8080/1.png";
    struct Case {
        std::string snapshot;
        int uploaded;
        bool done;
    } cases[] = {
        {queue(img, "<IMG src=https://img.example/2", ""), 2, true},
        {queue(img, "", ""), 2, false},
        {queue("", img, ""), 1, true},             // whichever item shows it
        {queue(img, img, img), 2, true},           // more than sent is no harm
        {queue("", "", ""), 0, true},              // nothing sent, nothing to wait for
        {queue("<IMG src=/local.png", "", ""), 1, false}, // a picture, but not an uploaded one
        {queue("上传中", "", ""), 1, false},
        // A queue of four pieces or fewer, or none at all, is not examined.
        {"<UL id=J_UploaderQueue_Highlights><LI></LI></UL>>其它凭证", 3, true},
        {"", 1, true},
        // Only the first five items count.
        {"<UL id=J_UploaderQueue_Highlights><LI></LI><LI></LI><LI></LI><LI></LI><LI></LI><LI>" + std::string(img) +
             "></LI></UL>>其它凭证",
         1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueueShowsUploads(c.snapshot, "J_UploaderQueue_Highlights", ">其它凭证", c.uploaded), c.done)
            << c.snapshot << " uploaded " << c.uploaded;
}
