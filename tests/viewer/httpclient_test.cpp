/*
 * Tests the two HTTP fetchers that bring remote pictures in. One is curl-based and talks to a
 * local test server; the other wraps a plain function. Each test starts fetches with Fetch and a
 * callback, then spins the Qt event loop until the callbacks have run, because answers only arrive
 * from the loop and never inside Fetch. The local server records requests, connections, hang-ups
 * and body bytes sent, and it can hold answers until Release. That lets the tests catch fetches in
 * flight, cancel them, and check limits, redirects and refused schemes.
 */
#include "viewer/pictures/httpclient.h"

#include "local_http_server.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The explicit length of 30 keeps every byte after the embedded zero byte, so the body comparisons
// check that answers are carried as binary data rather than as C strings.
const std::string kPictureBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-binary-\xff\x00-end", 30);

// Options shared by the curl tests. The proxy is bypassed so that requests reach the loopback
// server, and the timeouts stop a broken fetch from hanging a test for long.
CurlHttpOptions LocalOptions() {
    CurlHttpOptions options;
    options.noProxy = true;
    options.connectTimeoutSeconds = 5;
    options.totalTimeoutSeconds = 10;
    return options;
}

// Starts fetches of every url and runs the event loop until all are answered.
std::vector<HttpFetcher::Result> FetchAll(HttpFetcher& fetcher, const std::vector<std::string>& urls) {
    // One optional slot per url, filled by index. Results come back in the order of urls whatever
    // order the answers arrive in, and a second answer for the same slot can be detected.
    std::vector<std::optional<HttpFetcher::Result>> answers(urls.size());
    size_t answered = 0;
    for (size_t i = 0; i < urls.size(); ++i)
        fetcher.Fetch(urls[i], [&answers, &answered, i](HttpFetcher::Result result) {
            // Each callback must run exactly once; a repeat would overwrite an earlier answer.
            EXPECT_FALSE(answers[i]) << "answered twice";
            answers[i] = std::move(result);
            ++answered;
        });
    // Checked right after every Fetch call has returned: a fetcher that called back synchronously
    // would already have counted answers here.
    EXPECT_EQ(answered, 0u) << "answered inside Fetch";
    while (answered < urls.size()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::vector<HttpFetcher::Result> results;
    // Dereferences each slot; every slot holds a value when each callback ran exactly once.
    for (auto& answer : answers) results.push_back(std::move(*answer));
    return results;
}

// Single-url form of FetchAll; front() is its only result.
HttpFetcher::Result FetchOne(HttpFetcher& fetcher, const std::string& url) { return FetchAll(fetcher, {url}).front(); }

}  // namespace

TEST(CurlFetcher, AnswersSeveralFetchesWithTheWholeBodiesFromTheEventLoop) {
    LocalHttpServer server;
    server.Serve("/pic.png", {200, "image/png", kPictureBytes});
    server.Serve("/other.png", {200, "image/png", "other bytes"});
    CurlFetcher fetcher(LocalOptions());
    // Three fetches, two of them to the same path, all started before the event loop runs.
    const auto results = FetchAll(fetcher, {server.Url("/pic.png"), server.Url("/other.png"), server.Url("/pic.png")});
    for (const auto& result : results) EXPECT_FALSE(result.error) << *result.error;
    EXPECT_EQ(results[0].body, kPictureBytes);
    EXPECT_EQ(results[1].body, "other bytes");
    EXPECT_EQ(results[2].body, kPictureBytes);
    EXPECT_EQ(server.Requests("/pic.png"), 2);  // the fetcher itself keeps nothing
    EXPECT_EQ(fetcher.Pending(), 0);
}

// Held answers: every fetch is on the wire at the same time, none waits for another.
TEST(CurlFetcher, RunsFetchesToASlowServerAtTheSameTime) {
    LocalHttpServer server;
    LocalHttpServer::Answer held(200, "image/png", kPictureBytes);
    held.held = true;
    for (const char* path : {"/a.png", "/b.png", "/c.png"}) server.Serve(path, held);
    CurlFetcher fetcher(LocalOptions());
    int answered = 0;
    for (const char* path : {"/a.png", "/b.png", "/c.png"})
        fetcher.Fetch(server.Url(path), [&](HttpFetcher::Result result) {
            EXPECT_EQ(result.body, kPictureBytes);
            ++answered;
        });
    while (server.TotalRequests() < 3) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // All three requests reached the server while none was answered, so the fetches are in flight
    // together, and Pending counts all three.
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(fetcher.Pending(), 3);
    // Release lets the server send the held answers; the loop then runs until each callback has
    // checked its body.
    server.Release();
    while (answered < 3) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(CurlFetcher, CancelAllHangsUpAndNeverAnswers) {
    LocalHttpServer server;
    LocalHttpServer::Answer held(200, "image/png", kPictureBytes);
    held.held = true;
    server.Serve("/slow.png", held);
    server.Serve("/quick.png", {200, "image/png", kPictureBytes});
    CurlFetcher fetcher(LocalOptions());
    int answered = 0;
    fetcher.Fetch(server.Url("/slow.png"), [&](HttpFetcher::Result) { ++answered; });
    while (server.TotalRequests() < 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    fetcher.Fetch("ftp://127.0.0.1/refused.png", [&](HttpFetcher::Result) { ++answered; });  // answered later too
    // Drops both the held request and the refused one, whose error has not been delivered yet;
    // neither callback may run afterwards.
    fetcher.CancelAll();
    EXPECT_EQ(fetcher.Pending(), 0);
    // The server sees the held connection closed right away, so cancelling hangs up instead of
    // waiting for the answer.
    EXPECT_TRUE(server.WaitForHangUps(1));
    // The fetcher goes on working, and nothing of the cancelled fetches comes through.
    EXPECT_EQ(FetchOne(fetcher, server.Url("/quick.png")).body, kPictureBytes);
    // One more turn of the loop gives any stray answer of the cancelled fetches a chance to arrive
    // before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);
}

TEST(CurlFetcher, FollowsRedirectsOnlyToHttpAddresses) {
    LocalHttpServer server;
    server.Serve("/pic.png", {200, "image/png", kPictureBytes});
    server.Serve("/moved.png", {302, "text/html", "", server.Url("/pic.png")});
    server.Serve("/sneaky.png", {302, "text/html", "", "file:///etc/hostname"});
    // Replaces the leading "http" of the server's url with "https", keeping host, port and path.
    const std::string secure = "https" + server.Url("/pic.png").substr(4);
    server.Serve("/secure.png", {302, "text/html", "", secure});
    CurlFetcher fetcher(LocalOptions());
    // One redirect is followed to its target, which is then requested exactly once.
    EXPECT_EQ(FetchOne(fetcher, server.Url("/moved.png")).body, kPictureBytes);
    EXPECT_EQ(server.Requests("/pic.png"), 1);
    // A redirect to a file address must end in an error, never in the file's bytes.
    EXPECT_TRUE(FetchOne(fetcher, server.Url("/sneaky.png")).error);
    // Four connections in all: the moved page and its target, then one each for the two redirects
    // that are not followed.
    EXPECT_TRUE(FetchOne(fetcher, server.Url("/secure.png")).error);
    EXPECT_EQ(server.Connections(), 4);  // the https redirect was not followed
}

TEST(CurlFetcher, EveryKindOfFailureIsAnsweredWithAnError) {
    LocalHttpServer server;
    server.Serve("/broken.png", {500, "text/html", "<html>server error</html>"});
    CurlFetcher fetcher(LocalOptions());
    const std::string hostAndPath = server.Url("/pic.png").substr(7);  // "127.0.0.1:PORT/pic.png"
    const std::vector<std::string> cases = {
        server.Url("/missing.png"),  // the server's 404 page must not pass for a picture
        server.Url("/broken.png"),
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/pic.png",  // refused
        "file:///etc/hostname",  // a document must not read local files through the fetcher
        "ftp://127.0.0.1/pic.png",
        "not a url",
        "https://" + hostAndPath,  // only plain http is spoken
        "HTTPS://" + hostAndPath,
        hostAndPath,  // no scheme: never guessed
        "//" + hostAndPath,
    };
    const auto results = FetchAll(fetcher, cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i]);
        // ASSERT ends the whole test, not just this case, when an error is missing, because the
        // next line dereferences it.
        ASSERT_TRUE(results[i].error);
        EXPECT_FALSE(results[i].error->empty());
        EXPECT_TRUE(results[i].body.empty());
    }
    EXPECT_EQ(server.Requests("/missing.png"), 1);
    EXPECT_EQ(server.Requests("/broken.png"), 1);
    // Only the 404 and 500 cases connect to the server. The refused port, the other schemes and
    // the malformed or schemeless addresses never reach it.
    EXPECT_EQ(server.Connections(), 2);
}

// The limit is inclusive; one byte more is refused, whether the server announces the
// length or not.
TEST(CurlFetcher, RefusesABodyLargerThanItsLimit) {
    LocalHttpServer server;
    // The second argument of MadeUp chooses whether the length is announced; the four paths pair
    // 1000 and 1001 bytes with and without it.
    server.Serve("/fits", LocalHttpServer::MadeUp(1000, true));
    server.Serve("/fits-unannounced", LocalHttpServer::MadeUp(1000, false));
    server.Serve("/over", LocalHttpServer::MadeUp(1001, true));
    server.Serve("/over-unannounced", LocalHttpServer::MadeUp(1001, false));
    CurlHttpOptions options = LocalOptions();
    // With a limit of 1000, exactly 1000 bytes is accepted and 1001 is refused.
    options.maxBodyBytes = 1000;
    CurlFetcher fetcher(options);
    const auto results = FetchAll(fetcher, {server.Url("/fits"), server.Url("/fits-unannounced"), server.Url("/over"),
                                            server.Url("/over-unannounced")});
    EXPECT_EQ(results[0].body, std::string(1000, 'x'));
    EXPECT_EQ(results[1].body, std::string(1000, 'x'));
    for (int i : {2, 3}) {
        // The error names the limit in bytes; the body stays empty rather than holding the first
        // 1000 bytes.
        EXPECT_EQ(results[i].error, "HTTP request refused: the answer is larger than 1000 bytes") << i;
        EXPECT_TRUE(results[i].body.empty());
    }
}

// A 600 MB answer is cut off near the 50 MB limit, or before its body when the server
// announces the length: it is never read whole.
TEST(CurlFetcher, StopsAHugeAnswerAtTheLimitOfAPicture) {
    // 600 shifted left by 20 is 600 MiB, far above the default picture limit.
    constexpr uint64_t kHuge = uint64_t{600} << 20;
    const struct {
        bool announce;
        uint64_t atMost;
    } cases[] = {
        {true, kMaxPictureBytes / 2},    // what the network buffers take before the refusal
        {false, kMaxPictureBytes * 2},  // the limit, and what the network buffers held
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announce ? "length announced" : "no length announced");
        // A fresh server per case, so BodyBytesSent counts only the bytes of this case.
        LocalHttpServer server;
        server.Serve("/huge.png", LocalHttpServer::MadeUp(kHuge, c.announce));
        CurlFetcher fetcher(LocalOptions());
        // With the default options the limit is kMaxPictureBytes, which the message names as 50
        // MB.
        EXPECT_EQ(FetchOne(fetcher, server.Url("/huge.png")).error,
                  "HTTP request refused: the answer is larger than 50 MB");
        EXPECT_LE(server.BodyBytesSent(), c.atMost);
    }
}

TEST(FunctionFetcher, AnswersFromTheEventLoopWithTheResultOrTheErrorOfItsFunction) {
    FunctionFetcher fetcher([](const std::string& url) -> std::string {
        // The message of the thrown EHttpError becomes the result's error, and the body stays
        // empty.
        if (url == "bad") throw EHttpError("offline");
        return "bytes of " + url;
    });
    const auto results = FetchAll(fetcher, {"good", "bad"});
    EXPECT_EQ(results[0].body, "bytes of good");
    EXPECT_FALSE(results[0].error);
    EXPECT_EQ(results[1].error, "offline");

    bool answered = false;
    fetcher.Fetch("good", [&](HttpFetcher::Result) { answered = true; });
    // Cancels right after Fetch. Even an answer that the function could give at once is never
    // delivered, because delivery waits for the event loop.
    fetcher.CancelAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
