#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificate.h"
#include "net/HttpRequest.h"
#include "net/Url.h"
#include "base/TextCodec.h"

namespace {
const std::string AcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
const std::string AgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";

std::string S(const QByteArray& bytes)
{
    return bytes.toStdString();
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Listen()); }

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
        sockaddr_in address = Loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 0);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int fd = Socket();
            fcntl(fd, F_SETFL, O_NONBLOCK);
            sockaddr_in target = Loopback(port);
            connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
            fillers_.push_back(fd);
        }
        WaitUntil([] { return false; }, 100); // let the handshakes fill the queue
    }
    ~DroppingPort()
    {
        for (int fd : fillers_)
            close(fd);
        close(listener_);
    }
    DroppingPort(const DroppingPort&) = delete;
    DroppingPort& operator=(const DroppingPort&) = delete;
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
    std::vector<int> fillers_;
};
} // namespace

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

TEST_F(HttpTest, GetWithoutHeadersSendsTheDefaultsInOrder)
{
    server.Serve("/a/b?c=1", LocalHttpServer::Response(200, "hello", "text/plain"));
    const std::string url = server.Url("/a/b?c=1");
    std::string method = "put", headers, responseHeaders;
    HttpReply reply;
    EXPECT_EQ(HttpRequestText(url, &method, {}, &headers, {}, &responseHeaders, &reply), "hello");

    EXPECT_EQ(method, "GET");
    EXPECT_EQ(headers, AcceptLine + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(S(server.requests[0]), "GET /a/b?c=1 HTTP/1.1\r\n" + RequestHead() + headers + "\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.complete);
    EXPECT_TRUE(responseHeaders.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"))
        << responseHeaders;
    EXPECT_TRUE(responseHeaders.ends_with("\r\n\r\n"));
}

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
        server.requests.clear();
        std::string headers = c.given;
        HttpRequestBytes(url, nullptr, {}, &headers);
        const std::string expected = c.given + c.added + "Referer: " + url + "\r\n";
        EXPECT_EQ(headers, expected);
        ASSERT_EQ(server.requests.size(), 1u);
        EXPECT_EQ(S(server.requests[0]), "GET /h HTTP/1.1\r\n" + RequestHead() + expected + "\r\n");
    }
}

TEST_F(HttpTest, GetNeverCarriesABody)
{
    std::string headers;
    HttpRequestBytes(server.Url("/g"), nullptr, {}, &headers, "a=1&b=2");
    ASSERT_EQ(server.requests.size(), 1u);
    const std::string request = S(server.requests[0]);
    EXPECT_TRUE(request.starts_with("GET /g HTTP/1.1\r\n"));
    EXPECT_TRUE(request.ends_with("\r\n\r\n"));
    EXPECT_EQ(request.find("Content-"), std::string::npos) << request;
    EXPECT_EQ(request.find("a=1"), std::string::npos);
}

TEST_F(HttpTest, PostCarriesFormHeadersOnlyWithABody)
{
    struct Case {
        std::string method;
        std::string body;
    } cases[] = {{"POST", "a=1&b=中文"}, {"post", ""}, {"Post", "x"}};
    const std::string url = server.Url("/f");
    for (const Case& c : cases) {
        server.requests.clear();
        std::string method = c.method, headers;
        HttpRequestBytes(url, &method, {}, &headers, c.body);
        EXPECT_EQ(method, c.method); // a POST keeps the caller's spelling
        const QByteArray wireBody = ToGb18030(c.body);
        std::string block = AcceptLine + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n";
        if (!c.body.empty())
            block += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(wireBody.size()) + "\r\n";
        EXPECT_EQ(headers, block);
        ASSERT_EQ(server.requests.size(), 1u) << c.method;
        EXPECT_EQ(server.requests[0],
                  QByteArray::fromStdString(c.method + " /f HTTP/1.1\r\n" + RequestHead() + block + "\r\n") + wireBody);
    }
}

TEST_F(HttpTest, ZeroByteEndsTheTextButNotTheBytes)
{
    const QByteArray body("ab\0cd", 5);
    server.Serve("/z", LocalHttpServer::Response(200, body, "application/octet-stream"));
    EXPECT_EQ(HttpRequestText(server.Url("/z")), "ab");
    EXPECT_EQ(HttpRequestBytes(server.Url("/z")), body);
}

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
        EXPECT_EQ(HttpRequestText(server.Url("/t")), text) << c.contentType.constData();
    }
}

TEST_F(HttpTest, UnreachableOrSilentHostGivesAnEmptyResult)
{
    HttpReply reply;
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    EXPECT_EQ(HttpRequestText(closed, nullptr, {}, nullptr, {}, nullptr, &reply), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_FALSE(reply.timedOut);
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.error.empty());

    HttpOptions quick;
    quick.connectTimeoutMs = 300;
    quick.receiveTimeoutMs = 300;
    const DroppingPort dropping;
    const std::string unanswered = "http://127.0.0.1:" + std::to_string(dropping.port) + "/";
    EXPECT_EQ(HttpRequestText(unanswered, nullptr, {}, nullptr, {}, nullptr, &reply, &quick), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_TRUE(reply.timedOut) << reply.error;

    server.Hang("/silent");
    EXPECT_EQ(HttpRequestBytes(server.Url("/silent"), nullptr, {}, nullptr, {}, nullptr, &reply, &quick), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_TRUE(reply.timedOut) << reply.error;
}

TEST_F(HttpTest, UrlsThatCannotBeSentAreRefusedBeforeAnythingIsSent)
{
    server.Serve("/p", LocalHttpServer::Response(200, "reached"));
    const std::vector<std::string> urls = {server.Url("/p\r\nX-Injected: 1"), "http://bad host/p", "http://127.0.0.1:0/p",
                                           "http://127.0.0.1:70000/p", "http:///p"};
    for (const std::string& url : urls) {
        HttpReply reply;
        EXPECT_EQ(HttpRequestText(url, nullptr, {}, nullptr, {}, nullptr, &reply), "") << url;
        EXPECT_FALSE(reply.error.empty()) << url;
    }
    EXPECT_TRUE(server.requests.empty());
    // A blank or a non-ASCII letter in the path goes out percent-encoded (GB18030 bytes).
    server.Serve("/a%20b%D6%D0", LocalHttpServer::Response(200, "encoded"));
    EXPECT_EQ(HttpRequestText(server.Url("/a b中")), "encoded");
}

TEST_F(HttpTest, TruncatedOrOversizedBodiesAreNotComplete)
{
    server.Serve("/cut", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    HttpReply reply;
    EXPECT_EQ(HttpRequestBytes(server.Url("/cut"), nullptr, {}, nullptr, {}, nullptr, &reply), "0123456789");
    EXPECT_FALSE(reply.complete);

    HttpOptions small;
    small.maxBodyBytes = 1000;
    server.Serve("/big", LocalHttpServer::Response(200, QByteArray(5000, 'x')));
    server.Serve("/fits", LocalHttpServer::Response(200, QByteArray(1000, 'x')));
    EXPECT_EQ(HttpRequestBytes(server.Url("/big"), nullptr, {}, nullptr, {}, nullptr, &reply, &small), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_NE(reply.error.find("larger"), std::string::npos) << reply.error;
    EXPECT_EQ(HttpRequestBytes(server.Url("/fits"), nullptr, {}, nullptr, {}, nullptr, &reply, &small).size(), 1000);
    EXPECT_TRUE(reply.complete);
}

TEST_F(HttpTest, EventsRunWhileTheReplyIsAwaited)
{
    server.Serve("/slow", LocalHttpServer::Response(200, "late"), 400);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    EXPECT_EQ(HttpRequestText(server.Url("/slow")), "late");
    EXPECT_GE(ticks, 5);
}

TEST_F(HttpTest, ProxyGetsTheAbsoluteTargetAndTheEnvironmentIsIgnored)
{
    server.Serve("/x?y=1", LocalHttpServer::Response(200, "via proxy"));
    EXPECT_EQ(HttpRequestText("http://Shop.Example:81/x?y=1", nullptr, server.Host()), "via proxy");
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(S(server.requests[0]), "GET http://shop.example:81/x?y=1 HTTP/1.1\r\nHost: shop.example:81\r\n" + AgentLine +
                                         AcceptLine + "Referer: http://Shop.Example:81/x?y=1\r\n"
                                         "Accept-Language: zh-cn\r\n\r\n");

    // Without a proxy argument the request goes straight to the host, whatever the environment says.
    const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort());
    qputenv("http_proxy", dead.c_str());
    qputenv("HTTP_PROXY", dead.c_str());
    const std::string direct = HttpRequestText(server.Url("/x?y=1"));
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    EXPECT_EQ(direct, "via proxy");
}

TEST_F(HttpTest, GetFollowsRedirects)
{
    server.Serve("/old", LocalHttpServer::Response(302, "", "", "Location: /new\r\n"));
    server.Serve("/new", LocalHttpServer::Response(200, "moved"));
    HttpReply reply;
    std::string responseHeaders;
    EXPECT_EQ(HttpRequestText(server.Url("/old"), nullptr, {}, nullptr, {}, &responseHeaders, &reply), "moved");
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(responseHeaders.starts_with("HTTP/1.1 200 OK\r\n")) << responseHeaders;
}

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
    HttpReply reply;
    EXPECT_EQ(HttpRequestText(server.Url("/secure", "https"), nullptr, {}, nullptr, {}, nullptr, &reply, &trusting),
              "over tls")
        << reply.error;
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].startsWith("GET /secure HTTP/1.1\r\n"));

    // The system store does not know this certificate: nothing is fetched.
    EXPECT_EQ(HttpRequestText(server.Url("/secure", "https"), nullptr, {}, nullptr, {}, nullptr, &reply), "");
    EXPECT_FALSE(reply.complete);
    EXPECT_EQ(server.requests.size(), 1u);
}
