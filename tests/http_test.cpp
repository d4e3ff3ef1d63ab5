/*
 * Tests the HTTP client and URL helpers against a local server, which each fixture test starts
 * listening. Most tests send one request with SendHttpRequest and compare both the headers it
 * reports and the exact bytes in server.requests, which pins down header order, method spelling,
 * body encoding and percent-encoding. Others check how ResponseText decodes and cuts a body, how
 * unusable URLs are refused before any connection, and how timeouts, size limits, cancellation,
 * proxies, redirects and certificate trust end an exchange. DroppingPort supplies a port whose
 * connections are never answered.
 */
#include <QElapsedTimer>
#include <QTcpServer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificate.h"
#include "net/HttpRequest.h"
#include "net/Url.h"
#include "base/TextCodec.h"

namespace {
// The default Accept line added when the caller gives none; it is expected byte for byte, so
// changing the list breaks every header comparison.
const std::string AcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
// The User-Agent line sent right after Host in every request, before the caller's block or the
// default one.
const std::string AgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";

// Lets raw request bytes be compared with std::string expectations.
std::string S(const QByteArray& bytes)
{
    return bytes.toStdString();
}

class HttpTest : public ::testing::Test {
protected:
    // Each test gets a listening server; a failed Listen stops the test.
    void SetUp() override { ASSERT_TRUE(server.Listen()); }

    // The lines that open every request after the request line: Host with the server's host and
    // port, then the agent.
    std::string RequestHead() const { return "Host: " + server.Host() + "\r\n" + AgentLine; }

    LocalHttpServer server;
};

// A listener whose queue is full and that never accepts: further connection attempts
// are dropped unanswered, as behind a firewall that drops packets.
class DroppingPort {
public:
    DroppingPort()
    {
        listener_ = Socket();
        // Port 0 lets the kernel pick a free port, which getsockname then reads back.
        sockaddr_in address = Loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Backlog 0 keeps the accept queue as small as the kernel allows, and nothing ever calls
        // accept, so it never drains.
        listen(listener_, 0);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int fd = Socket();
            // Non-blocking, so connect returns at once instead of waiting on a handshake that may
            // never complete.
            fcntl(fd, F_SETFL, O_NONBLOCK);
            sockaddr_in target = Loopback(port);
            connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
            fillers_.push_back(fd);
        }
        // The queue is full once the first handshake has completed: its socket is writable.
        WaitUntil([this] {
            pollfd first{fillers_.front(), POLLOUT, 0};
            return ::poll(&first, 1, 0) == 1 && (first.revents & POLLOUT);
        });
    }
    // Closing the fillers and the listener frees the port.
    ~DroppingPort()
    {
        for (int fd : fillers_)
            close(fd);
        close(listener_);
    }
    // The object owns descriptors; a copy would close them twice.
    DroppingPort(const DroppingPort&) = delete;
    DroppingPort& operator=(const DroppingPort&) = delete;
    // The port to aim a request at.
    quint16 port = 0;

private:
    static int Socket() { return socket(AF_INET, SOCK_STREAM, 0); }
    static sockaddr_in Loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }
    int listener_ = -1;
    // Connections that occupy the queue, kept open for the object's whole life.
    std::vector<int> fillers_;
};
} // namespace

// The host is lower-cased and ends only at ':' or '/', so a '?' right after it stays part of it;
// the port defaults by scheme to 80 or 443, is read from its leading digits ("8080.7" gives 8080)
// and is 0 when there are none; the path defaults to "/".
TEST(Url, Pieces)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"HTTP://WwW.Example.COM:8080/a/b?c=1", "www.example.com", 8080, "/a/b?c=1"},
        {"shop.example", "shop.example", 80, "/"},
        {"http://shop.example", "shop.example", 80, "/"},
        {"http://shop.example?x=1", "shop.example?x=1", 80, "/"},
        {"shop.example:81/p", "shop.example", 81, "/p"},
        {"https://Secure.Example/x", "secure.example", 443, "/x"},
        {"HTTPS://a.b:8443", "a.b", 8443, "/"},
        {"http://h:abc/", "h", 0, "/"},
        {"http://h:8080.7/", "h", 8080, "/"},
        // A host that also occurs in the scheme still gets its own path.
        {"http://h/x", "h", 80, "/x"},
        {"http://tp:1/x/y", "tp", 1, "/x/y"},
        // No other scheme is known: it reads as a host and a port.
        {"ftp://files.example/x", "ftp", 0, "//files.example/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
    }
}

TEST(Url, HostsThatReadAsNumbersMustBePlainDottedAddresses)
{
    for (const char* host : {"127.0.0.1", "10.0.0.255", "shop.example", "a-1.b_2", "1.2.3.4.example", "0x7f.example"})
        EXPECT_TRUE(IsUsableHost(host)) << host;
    for (const char* host : {"318030", "127.1", "0x7f000001", "127.0.0.01", "256.1.1.1", "1.2.3.4.5", "1.2.3.4.",
                             "example.0x", "", "a b", "[::1]"})
        EXPECT_FALSE(IsUsableHost(host)) << host;
}

// The lower-case "put" still goes out as GET.
TEST_F(HttpTest, GetWithoutHeadersSendsTheDefaultsInOrder)
{
    server.Serve("/a/b?c=1", LocalHttpServer::Response(200, "hello", "text/plain"));
    const std::string url = server.Url("/a/b?c=1");
    const HttpResponse r = SendHttpRequest({.url = url, .method = "put"});
    EXPECT_EQ(ResponseText(r), "hello");

    EXPECT_EQ(r.method, "GET");
    // The default block, in this order: Accept, Referer carrying the requested URL itself, then
    // Accept-Language.
    EXPECT_EQ(r.sentHeaders, AcceptLine + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n");
    ASSERT_EQ(server.requests.size(), 1u);
    // On the wire: the request line, Host, the agent, the reported block and a blank line, nothing
    // more.
    EXPECT_EQ(S(server.requests[0]), "GET /a/b?c=1 HTTP/1.1\r\n" + RequestHead() + r.sentHeaders + "\r\n");
    EXPECT_EQ(r.reply.status, 200);
    EXPECT_TRUE(r.reply.complete);
    // headers holds the server's status line and header lines as received, ending with the blank
    // line.
    EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"))
        << r.headers;
    EXPECT_TRUE(r.headers.ends_with("\r\n\r\n"));
}

// Caller headers are matched without regard to case, and only a missing Accept is added, after the
// caller's block and before Referer; both cases name a language, so no default Accept-Language
// follows.
TEST_F(HttpTest, CallerHeadersKeepTheirOwnAcceptAndLanguage)
{
    struct Case {
        std::string given;
        std::string added; // after the caller's block, before Referer's value
    } cases[] = {
        {"accept-language: en-us\r\nX-Trace: 7\r\n", AcceptLine},
        {"X-Trace: 7\r\nACCEPT: text/html\r\nACCEPT-LANGUAGE: fr\r\n", ""},
    };
    const std::string url = server.Url("/h");
    for (const Case& c : cases) {
        // Cleared each round, so index 0 is this case's request.
        server.requests.clear();
        const std::string sent = SendHttpRequest({.url = url, .headers = c.given}).sentHeaders;
        const std::string expected = c.given + c.added + "Referer: " + url + "\r\n";
        EXPECT_EQ(sent, expected);
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(S(server.requests[0]), "GET /h HTTP/1.1\r\n" + RequestHead() + expected + "\r\n");
    }
}

// A body given with GET is dropped, and with it every Content- header.
TEST_F(HttpTest, GetNeverCarriesABody)
{
    SendHttpRequest({.url = server.Url("/g"), .body = "a=1&b=2"});
    ASSERT_EQ(server.requests.size(), 1u);
    const std::string request = S(server.requests[0]);
    EXPECT_TRUE(request.starts_with("GET /g HTTP/1.1\r\n"));
    EXPECT_TRUE(request.ends_with("\r\n\r\n"));
    EXPECT_EQ(request.find("Content-"), std::string::npos) << request;
    EXPECT_EQ(request.find("a=1"), std::string::npos);
}

// POST keeps the caller's spelling, sends the body as GB18030 and adds the form headers only for a
// non-empty body. Example: "a=1&b=中文" is 6 ASCII bytes plus two 2-byte characters, so
// Content-Length is 10, where UTF-8 would give 12.
TEST_F(HttpTest, PostCarriesFormHeadersOnlyWithABody)
{
    struct Case {
        std::string method;
        std::string body;
    } cases[] = {{"POST", "a=1&b=中文"}, {"post", ""}, {"Post", "x"}};
    const std::string url = server.Url("/f");
    for (const Case& c : cases) {
        server.requests.clear();
        const HttpResponse r = SendHttpRequest({.url = url, .method = c.method, .body = c.body});
        EXPECT_EQ(r.method, c.method); // a POST keeps the caller's spelling
        const QByteArray wireBody = ToGb18030(c.body);
        std::string block = AcceptLine + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n";
        if (!c.body.empty())
            block += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(wireBody.size()) + "\r\n";
        EXPECT_EQ(r.sentHeaders, block);
        ASSERT_EQ(server.requests.size(), 1u) << c.method;
        EXPECT_EQ(server.requests[0],
                  QByteArray::fromStdString(c.method + " /f HTTP/1.1\r\n" + RequestHead() + block + "\r\n") + wireBody);
    }
}

// ResponseText stops at the first zero byte, while body keeps all five bytes.
TEST_F(HttpTest, ZeroByteEndsTheTextButNotTheBytes)
{
    const QByteArray body("ab\0cd", 5);
    server.Serve("/z", LocalHttpServer::Response(200, body, "application/octet-stream"));
    const HttpResponse r = SendHttpRequest({.url = server.Url("/z")});
    EXPECT_EQ(ResponseText(r), "ab");
    EXPECT_EQ(r.body, body);
}

// The body is decoded by its declared wide charset first, so zero bytes inside UTF-16 or UTF-32
// units do not cut it; only a decoded zero character does.
TEST_F(HttpTest, WideCharsetsAreDecodedBeforeTheZeroCut)
{
    const QString text = QString::fromUtf8("版本1.3");
    struct Case {
        QByteArray contentType;
        QByteArray body;
        const char* expected;
    } cases[] = {
        {"text/html; charset=UTF-16LE", QStringEncoder(QStringConverter::Utf16LE).encode(text), "版本1.3"},
        {"text/html; charset=utf-16be", QStringEncoder(QStringConverter::Utf16BE).encode(text), "版本1.3"},
        {"text/plain; charset=UTF-32LE", QStringEncoder(QStringConverter::Utf32LE).encode(text), "版本1.3"},
        // A zero character still ends the text.
        {"text/plain; charset=utf-16le", QByteArray("a\0b\0\0\0c\0", 8), "ab"},
    };
    // In the last case the units read a, b, zero, c, so the text stops at "ab".
    for (const Case& c : cases) {
        server.Serve("/w", LocalHttpServer::Response(200, c.body, c.contentType));
        EXPECT_EQ(ResponseText(SendHttpRequest({.url = server.Url("/w")})), c.expected) << c.contentType.constData();
    }
}

// A charset named in Content-Type, in any case and possibly quoted, decides the decoding; with no
// charset, and for GBK, the bytes are read as GB18030.
TEST_F(HttpTest, TextIsDecodedByTheDeclaredCharsetElseGb18030)
{
    const std::string text = "最新版本：1.3<br>新版说明|€";
    struct Case {
        QByteArray contentType;
        QByteArray body;
    } cases[] = {
        {"text/html", ToGb18030(text)},
        {"", ToGb18030(text)},
        {"text/html; charset=GBK", ToGb18030(text)},
        {"text/html; charset=utf-8", QByteArray::fromStdString(text)},
        {"text/html;charset=\"UTF-8\"", QByteArray::fromStdString(text)},
    };
    for (const Case& c : cases) {
        server.Serve("/t", LocalHttpServer::Response(200, c.body, c.contentType));
        EXPECT_EQ(ResponseText(SendHttpRequest({.url = server.Url("/t")})), text) << c.contentType.constData();
    }
}

// Three ways to get nothing: a closed port fails at once with an error and no timeout, a port that
// never answers the handshake times out while connecting, and a server that accepts but stays
// silent times out while receiving.
TEST_F(HttpTest, UnreachableOrSilentHostGivesAnEmptyResult)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    HttpResponse r = SendHttpRequest({.url = closed});
    // A reference, so it follows each later assignment to r.
    const HttpReply& reply = r.reply;
    EXPECT_EQ(ResponseText(r), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_FALSE(reply.timedOut);
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.error.empty());

    // 300 ms limits keep the two timeout cases short.
    HttpOptions quick;
    quick.connectTimeoutMs = 300;
    quick.receiveTimeoutMs = 300;
    const DroppingPort dropping;
    const std::string unanswered = "http://127.0.0.1:" + std::to_string(dropping.port) + "/";
    r = SendHttpRequest({.url = unanswered, .options = quick});
    EXPECT_EQ(ResponseText(r), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_TRUE(reply.timedOut) << reply.error;

    server.Hang("/silent");
    r = SendHttpRequest({.url = server.Url("/silent"), .options = quick});
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(reply.complete);
    EXPECT_TRUE(reply.timedOut) << reply.error;
}

// Each of these is refused with an error and no request: a CR LF that would start a new header
// line, a blank in the host, ports 0 and 70000, an empty host, and numeric hosts that are not
// plain dotted addresses.
TEST_F(HttpTest, UrlsThatCannotBeSentAreRefusedBeforeAnythingIsSent)
{
    server.Serve("/p", LocalHttpServer::Response(200, "reached"));
    // Numbers that are not a plain dotted address would reach an address of the resolver's reading.
    const std::string port = std::to_string(server.Port());
    const std::vector<std::string> urls = {server.Url("/p\r\nX-Injected: 1"),
                                           "http://bad host/p",
                                           "http://127.0.0.1:0/p",
                                           "http://127.0.0.1:70000/p",
                                           "http:///p",
                                           "http://318030/p",
                                           "http://127.1:" + port + "/p",
                                           "http://2130706433:" + port + "/p",
                                           "http://0x7f.0.0.1:" + port + "/p",
                                           "http://127.0.0.01:" + port + "/p"};
    for (const std::string& url : urls) {
        const HttpResponse r = SendHttpRequest({.url = url});
        EXPECT_EQ(ResponseText(r), "") << url;
        EXPECT_FALSE(r.reply.error.empty()) << url;
    }
    // No request at all reached the server, not even from the URLs aimed at its own port.
    EXPECT_TRUE(server.requests.empty());
    // A blank or a non-ASCII letter in the path goes out percent-encoded (GB18030 bytes).
    server.Serve("/a%20b%D6%D0", LocalHttpServer::Response(200, "encoded"));
    // The blank becomes %20 and 中 becomes its two GB18030 bytes %D6%D0, which matches the path
    // served above.
    EXPECT_EQ(ResponseText(SendHttpRequest({.url = server.Url("/a b中")})), "encoded");
}

// A body shorter than its Content-Length is returned as received but not complete; a body over
// maxBodyBytes is dropped with an error saying it is larger, while one of exactly the limit is
// accepted.
TEST_F(HttpTest, TruncatedOrOversizedBodiesAreNotComplete)
{
    // Ten bytes are sent against a declared length of 100.
    server.Serve("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    HttpResponse r = SendHttpRequest({.url = server.Url("/cut")});
    EXPECT_EQ(r.body, "0123456789");
    EXPECT_FALSE(r.reply.complete);

    HttpOptions small;
    small.maxBodyBytes = 1000;
    server.Serve("/big", LocalHttpServer::Response(200, QByteArray(5000, 'x')));
    server.Serve("/fits", LocalHttpServer::Response(200, QByteArray(1000, 'x')));
    r = SendHttpRequest({.url = server.Url("/big"), .options = small});
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(r.reply.complete);
    EXPECT_NE(r.reply.error.find("larger"), std::string::npos) << r.reply.error;
    r = SendHttpRequest({.url = server.Url("/fits"), .options = small});
    EXPECT_EQ(r.body.size(), 1000);
    EXPECT_TRUE(r.reply.complete);
}

// The server holds back its reply; a 20 ms timer must tick at least five times during the request,
// which happens only if the wait runs events.
TEST_F(HttpTest, EventsRunWhileTheReplyIsAwaited)
{
    server.Serve("/slow", LocalHttpServer::Response(200, "late"), 400);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(ResponseText(SendHttpRequest({.url = server.Url("/slow")})), "late");
    EXPECT_GE(ticks, 5);
}

// On a worker thread, waiting without running events (the server runs on this thread
// meanwhile): a host that is never silent for long is ended by the limit on the whole
// exchange, and a cancel ends a wait that no limit would end soon.
TEST_F(HttpTest, OnAWorkerTheWholeLimitEndsATrickleAndACancelEndsAnyWait)
{
    // The 200-byte reply arrives in slow pieces, so the minute-long receive limit never fires and
    // only the 500 ms limit on the whole exchange can end it.
    server.Trickle("/trickle", LocalHttpServer::Response(200, QByteArray(200, 'x')), 100);
    server.Hang("/silent");
    std::atomic<bool> cancel{false};
    struct Case {
        const char* path;
        int totalTimeoutMs;
        bool cancels;
    } cases[] = {{"/trickle", 500, false}, {"/silent", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.requests.clear();
        cancel = false;
        HttpOptions options;
        options.connectTimeoutMs = 60000;
        options.receiveTimeoutMs = 60000;
        options.totalTimeoutMs = c.totalTimeoutMs;
        // The worker must not run events, since this thread owns them and serves the server;
        // cancellation reaches it through the callback instead.
        options.runEvents = false;
        options.cancelled = [&cancel] { return cancel.load(); };
        HttpReply reply;
        std::atomic<bool> done{false};
        // reply and done are written only by the worker; done is atomic so this thread can poll
        // it, and reply is read only after join.
        std::thread worker([&] {
            reply = SendHttpRequest({.url = server.Url(c.path), .options = options}).reply;
            done = true;
        });
        if (c.cancels) {
            // The cancel comes only once the request has reached the server, so it ends the wait
            // for a reply rather than the connect.
            EXPECT_TRUE(WaitUntil([&] { return !server.requests.empty(); }));
            cancel = true;
        }
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 30000));
        worker.join();
        EXPECT_FALSE(reply.complete);
        // The trickle ends by timeout and not by cancel; the silent host ends by cancel and not by
        // timeout.
        EXPECT_EQ(reply.timedOut, !c.cancels) << reply.error;
        EXPECT_EQ(reply.cancelled, c.cancels) << reply.error;
    }
}

// Through a proxy the request line carries the absolute URL with the host lower-cased, and Host
// names the target rather than the proxy, while Referer keeps the caller's spelling.
TEST_F(HttpTest, ProxyGetsTheAbsoluteTargetAndTheEnvironmentIsIgnored)
{
    server.Serve("/x?y=1", LocalHttpServer::Response(200, "via proxy"));
    EXPECT_EQ(ResponseText(SendHttpRequest({.url = "http://Shop.Example:81/x?y=1", .proxy = server.Host()})),
              "via proxy");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(S(server.requests[0]), "GET http://shop.example:81/x?y=1 HTTP/1.1\r\nHost: shop.example:81\r\n" + AgentLine +
                                         AcceptLine + "Referer: http://Shop.Example:81/x?y=1\r\n"
                                         "Accept-Language: zh-cn\r\n\r\n");

    // Without a proxy argument the request goes straight to the host, whatever the environment says.
    const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
    // Both spellings point at a closed port, so a client that read them would fail; the successful
    // direct request shows they are ignored.
    qputenv("http_proxy", dead.c_str());
    qputenv("HTTP_PROXY", dead.c_str());
    const std::string direct = ResponseText(SendHttpRequest({.url = server.Url("/x?y=1")}));
    // Unset again so later tests run without them.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    EXPECT_EQ(direct, "via proxy");
}

TEST_F(HttpTest, GetFollowsRedirects)
{
    // A 302 with a relative Location is followed, and the status and headers returned are those of
    // the final reply.
    server.Serve("/old", LocalHttpServer::Response(302, "", "", "Location: /new\r\n"));
    server.Serve("/new", LocalHttpServer::Response(200, "moved"));
    const HttpResponse r = SendHttpRequest({.url = server.Url("/old")});
    EXPECT_EQ(ResponseText(r), "moved");
    EXPECT_EQ(r.reply.status, 200);
    EXPECT_TRUE(r.headers.starts_with("HTTP/1.1 200 OK\r\n")) << r.headers;
}

// The test certificate is trusted only through caFile; without it, verification against the system
// store fails.
TEST(Https, WorksWithATrustedCertificateAndRefusesAnUntrustedOne)
{
    const TestCertificate certificate = MakeCertificate();
    LocalHttpServer server(TlsServer(certificate));
    ASSERT_TRUE(server.Listen());
    server.Serve("/secure", LocalHttpServer::Response(200, "over tls"));

    QTemporaryDir dir;
    WriteFileBytes(dir.filePath("ca.pem"), certificate.certificatePem);
    HttpOptions trusting;
    trusting.caFile = FromQt(dir.filePath("ca.pem"));
    HttpResponse r = SendHttpRequest({.url = server.Url("/secure", "https"), .options = trusting});
    EXPECT_EQ(ResponseText(r), "over tls") << r.reply.error;
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].startsWith("GET /secure HTTP/1.1\r\n"));

    // The system store does not know this certificate: nothing is fetched.
    r = SendHttpRequest({.url = server.Url("/secure", "https")});
    EXPECT_EQ(ResponseText(r), "");
    EXPECT_FALSE(r.reply.complete);
    // Still one request: the failed handshake let nothing reach the server.
    EXPECT_EQ(server.requests.size(), 1u);
}
