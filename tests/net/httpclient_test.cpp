/*
 * Exercises Httpclient's blocking Get and Head against a loopback httplib server, or against a
 * silent server that never answers. A body must come back byte for byte with its declared length
 * and rising Progress counts. Every request carries the fixed headers plus any added ones, and
 * cookies set by one reply go out on later requests. A 404 or 500, a 301 or 302 redirect, a
 * refused connection or an invalid URL each throw an Httpfailure whose text and kind are compared
 * exactly. An idle timeout restarts with each arriving piece, and Cancel works from a timer that
 * fires while Get waits, so Get keeps Qt events flowing.
 */
#include "net/httpclient.h"
#include "tests/support/loopbackserver.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace skyledger {
namespace {

using test::Loopbackserver;
using test::Silentserver;
using namespace std::chrono_literals;

// Gives the text of the Httpfailure that Get throws, or no failure when Get returns. Any other
// exception passes through.
std::string Failuretext(Httpclient& client, const QString& url)
{
    try {
        client.Get(QUrl(url));
    } catch (const Httpfailure& failure) {
        return failure.what();
    }
    return "no failure";
}

QString Url(const Loopbackserver& server, const std::string& path)
{
    return QString::fromStdString(server.url(path));
}

TEST(Httpclient, GetReturnsTheBodyByteForByteWithItsLength)
{
    Loopbackserver server;
    const std::string body("line 1\nline 2\r\n\0\xE9nd", 19);
    server.server().Get("/log.txt", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/plain");
    });
    Httpclient client;
    std::vector<qint64> counts;
    QObject::connect(&client, &Httpclient::Progress, [&](qint64 count) { counts.push_back(count); });

    const QByteArray got = client.Get(QUrl(Url(server, "/log.txt")));

    EXPECT_EQ(got.toStdString(), body);
    EXPECT_EQ(client.Contentlength(), static_cast<qint64>(body.size()));
    ASSERT_FALSE(counts.empty());
    // The last Progress count must equal the whole body.
    EXPECT_EQ(counts.back(), static_cast<qint64>(body.size()));
}

TEST(Httpclient, SendsTheFixedHeadersOverHttp11)
{
    Loopbackserver server;
    server.server().Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    Httpclient client;
    // An added header goes out alongside the fixed ones, even a Content-Type on a GET.
    client.Addheader("Content-Type", "text/html");
    client.Get(QUrl(Url(server, "/x")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].header("Accept"), "text/html, */*");
    EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/html");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST(Httpclient, ReplyWithoutContentLengthHasLengthMinusOne)
{
    Loopbackserver server;
    // A chunked reply carries no Content-Length, so Contentlength must report -1 while the body
    // still arrives whole.
    server.server().Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            sink.write("abc\n", 4);
            sink.write("def\n", 4);
            sink.done();
            return true;
        });
    });
    Httpclient client;
    EXPECT_EQ(client.Get(QUrl(Url(server, "/chunked"))), QByteArray("abc\ndef\n"));
    EXPECT_EQ(client.Contentlength(), -1);
}

TEST(Httpclient, ProgressCountsEveryPieceOfASlowBody)
{
    Loopbackserver server;
    server.server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        // Five pieces of 1000 bytes, each written after a 30 ms pause. offset counts the bytes
        // already sent, so the body ends at 5000.
        response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 5 * 1000) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const std::string piece(1000, 'x');
            sink.write(piece.data(), piece.size());
            return true;
        });
    });
    Httpclient client;
    std::vector<qint64> counts;
    QObject::connect(&client, &Httpclient::Progress, [&](qint64 count) { counts.push_back(count); });

    EXPECT_EQ(client.Get(QUrl(Url(server, "/slow"))).size(), 5000);

    // At least three Progress counts must arrive, never decreasing and ending at 5000, rather than
    // a single count at the end.
    ASSERT_GE(counts.size(), 3u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 5000);
}

TEST(Httpclient, EveryUnsuccessfulRequestFailsWithItsText)
{
    Loopbackserver server;
    server.server().Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server.url("/target"), 301);
    });
    server.server().Get("/found", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server.url("/target"), 302);
    });
    server.server().Get("/target", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("target", "text/plain");
    });
    server.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("oops", "text/plain");
    });
    // A URL on a port where nothing listens, for the refused connection.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(test::Closedport());

    struct Case {
        const char* name;
        QString url;
        std::string text;
    };
    // For replies, the failure text is the status line. For an empty URL, a non-HTTP scheme or a
    // missing host, it is an Invalid URL message naming the URL.
    const Case cases[] = {
        {"404", Url(server, "/missing"), "HTTP/1.1 404 Not Found"},
        {"301 not followed", Url(server, "/moved"), "HTTP/1.1 301 Moved Permanently"},
        {"302 not followed", Url(server, "/found"), "HTTP/1.1 302 Found"},
        {"500", Url(server, "/broken"), "HTTP/1.1 500 Internal Server Error"},
        {"closed port", closed, "Connection refused"},
        {"empty URL", "", "Invalid URL \"\": only http:// and https:// addresses can be loaded"},
        {"other scheme", "ftp://127.0.0.1/x",
         "Invalid URL \"ftp://127.0.0.1/x\": only http:// and https:// addresses can be loaded"},
        {"no host", "http:///x", "Invalid URL \"http:///x\": only http:// and https:// addresses can be loaded"},
    };
    Httpclient client;
    // One client runs every case, so each failure must leave it usable for the next request.
    for (const Case& c : cases) {
        EXPECT_EQ(Failuretext(client, c.url), c.text) << c.name;
    }
    // No request reached /target, which shows neither redirect was followed.
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.path, "/target") << "a redirect was followed";
    }
}

TEST(Httpclient, CookiesAreSentBackOnLaterRequests)
{
    Loopbackserver server;
    server.server().Get("/first", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=abc123; Path=/");
        response.set_content("1", "text/plain");
    });
    server.server().Get("/second", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("2", "text/plain");
    });
    Httpclient client;
    client.Get(QUrl(Url(server, "/first")));
    client.Get(QUrl(Url(server, "/second")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The first request carries no cookie. The second sends back the pair without its Path
    // attribute.
    EXPECT_EQ(requests[0].header("Cookie"), "");
    EXPECT_EQ(requests[1].header("Cookie"), "session=abc123");
}

TEST(Httpclient, HeadGivesTheContentLengthWithoutBody)
{
    Loopbackserver server;
    server.server().Get("/version.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(1234, 'v'), "text/plain");
    });
    Httpclient client;
    // Head takes the length from the reply's headers. A failing Head throws and leaves
    // Contentlength at -1 rather than at the earlier 1234.
    client.Head(QUrl(Url(server, "/version.txt")));
    EXPECT_EQ(client.Contentlength(), 1234);
    EXPECT_THROW(client.Head(QUrl(Url(server, "/none"))), Httpfailure);
    EXPECT_EQ(client.Contentlength(), -1);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "HEAD");
}

// How a request ended: its failure's kind and text, or "no failure".
struct Ending {
    std::string text = "no failure";
    // Empty when the request returned normally.
    std::optional<Httpfailurekind> kind;
};

// Runs request and turns its Httpfailure into an Ending. Any other exception passes through.
template <typename Request>
Ending Endingof(Request request)
{
    try {
        request();
    } catch (const Httpfailure& failure) {
        return {failure.what(), failure.Kind()};
    }
    return {};
}

TEST(Httpclient, ARequestThatReceivesNothingTimesOut)
{
    Silentserver silent;
    const QUrl url(QString::fromStdString(silent.url("/log.txt")));
    struct Case {
        const char* name;
        std::function<void(Httpclient&)> request;
    };
    const Case cases[] = {
        {"GET", [&](Httpclient& client) { client.Get(url); }},
        {"HEAD", [&](Httpclient& client) { client.Head(url); }},
    };
    for (const Case& c : cases) {
        Httpclient client;
        // The idle limit here is 200 ms, which the failure text gives as 0.2 seconds.
        client.Setidletimeout(200ms);
        const Ending ending = Endingof([&] { c.request(client); });
        EXPECT_EQ(ending.kind, Httpfailurekind::Timedout) << c.name;
        EXPECT_EQ(ending.text, "The transfer of " + url.toString().toStdString() +
                                   " timed out: nothing was received for 0.2 seconds")
            << c.name;
        EXPECT_FALSE(client.Running()) << c.name;
    }
    // Two connections show that both the GET and the HEAD reached the server before waiting. A
    // fresh client's idle timeout is 30 seconds.
    EXPECT_EQ(silent.connections(), 2u);
    EXPECT_EQ(Httpclient().Idletimeout(), 30s);
}

TEST(Httpclient, TheIdleTimeStartsAgainWithEveryPieceThatArrives)
{
    // The body takes several idle timeouts in all, but no gap between its pieces comes near one.
    Loopbackserver server;
    server.server().Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 40) {
                sink.done();
                return true;
            }
            // Forty one-byte pieces, each after a 50 ms pause, take about 2 seconds, nearly three
            // times the 700 ms limit. No single gap comes close to that limit, so it must count
            // idle time only.
            std::this_thread::sleep_for(50ms);
            sink.write("x", 1);
            return true;
        });
    });
    Httpclient client;
    client.Setidletimeout(700ms);
    EXPECT_EQ(client.Get(QUrl(Url(server, "/trickle"))), QByteArray(40, 'x'));
}

TEST(Httpclient, CancelEndsTheRequestUnderWay)
{
    Silentserver silent;
    Httpclient client;
    std::vector<bool> running;
    QObject::connect(&client, &Httpclient::Runningchanged, [&](bool now) { running.push_back(now); });
    // Cancelled from an event handler that runs while the request waits, as a button's would.
    QTimer cancel;
    // Fires every 10 ms but cancels only while a request is under way, so it acts once Get has
    // started waiting.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (client.Running()) {
            client.Cancel();
        }
    });
    cancel.start(10);
    const QUrl url(QString::fromStdString(silent.url("/log.txt")));

    const Ending ending = Endingof([&] { client.Get(url); });

    EXPECT_EQ(ending.kind, Httpfailurekind::Cancelled);
    EXPECT_EQ(ending.text, "The transfer of " + url.toString().toStdString() + " was cancelled");
    // Runningchanged fires exactly once each way: true when Get starts, false when the cancel ends
    // it.
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    EXPECT_FALSE(client.Running());
    client.Cancel();  // nothing runs: nothing happens
}

TEST(Httpclient, EveryOtherFailureIsOfKindFailed)
{
    Loopbackserver server;
    Httpclient client;
    // A 404 and an unsupported scheme are both of kind Failed, unlike a timeout or a cancel.
    EXPECT_EQ(Endingof([&] { client.Get(QUrl(Url(server, "/missing"))); }).kind, Httpfailurekind::Failed);
    EXPECT_EQ(Endingof([&] { client.Get(QUrl("ftp://x/")); }).kind, Httpfailurekind::Failed);
}

} // namespace
} // namespace skyledger
