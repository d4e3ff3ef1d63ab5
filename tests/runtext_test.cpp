#include <gtest/gtest.h>

#include "run/RunText.h"

TEST(RunText, HistoryItemsTable)
{
    struct Case {
        const char* page;
        const char* items;
    } cases[] = {
        {"商品编号:12345678 2012-05-01", "12345678\r\n"},
        {"商品编号: 123 456 2011-01-01", "123456\r\n"},              // spaces inside removed
        {"商品编号:１　２ 2013", "１２\r\n"},                          // full-width spaces too
        {"商品编号:111 2012 商品编号:222 2012", "111\r\n"},           // first on a line only
        {"商品编号：333 2012", ""},                                    // full-width colon
        {"商品编号:444 1999-01-01", ""},                               // not a 201x date
        {"商品编号:555", ""},
        {"x\r\n商品编号:1 2014\r\n\r\n商品编号:1 2015\r\n", "1\r\n1\r\n"}, // duplicates stay
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractComplainedItems(c.page), c.items) << c.page;
}

TEST(RunText, LinkFilterDropsBlanksAndHistoryEntries)
{
    const std::string complained = "123456\r\n789\r\n";
    const LinkFilterResult r = FilterLinks("456\r\n\r\n  \r\n　\r\nhttp://a/1\r\n789 \r\n789\r\nlast", complained);
    // "456" counts as complained: the entry 123456 ends with it. Trailing blanks are part of a link.
    EXPECT_EQ(r.kept, "http://a/1\r\n789 \r\nlast\r\n");
    EXPECT_EQ(r.dropped, (std::vector<std::string>{"456", "789"}));

    EXPECT_EQ(FilterLinks("", complained).kept, "");
    EXPECT_EQ(FilterLinks("a\r\n", "").kept, "a\r\n");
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
