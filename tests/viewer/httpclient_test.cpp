#include "viewer/httpclient.h"

#include "emailview_test_support.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

namespace {

const std::string kPictureBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-binary-\xff\x00-end", 30);

CurlHttpClient LocalClient() {
    CurlHttpOptions options;
    options.noProxy = true;
    options.connectTimeoutSeconds = 5;
    options.totalTimeoutSeconds = 10;
    return CurlHttpClient(options);
}

}  // namespace

TEST(CurlHttpClient, ReturnsTheWholeBodyOfASuccessfulGet) {
    LocalHttpServer server;
    server.Serve("/pic.png", {200, "image/png", kPictureBytes});
    auto client = LocalClient();
    EXPECT_EQ(client.Get(server.Url("/pic.png")), kPictureBytes);
    EXPECT_EQ(server.Requests("/pic.png"), 1);
    EXPECT_EQ(client.Get(server.Url("/pic.png")), kPictureBytes);
    EXPECT_EQ(server.Requests("/pic.png"), 2);  // nothing is cached
}

TEST(CurlHttpClient, FollowsRedirectsOnlyToHttpAddresses) {
    LocalHttpServer server;
    server.Serve("/pic.png", {200, "image/png", kPictureBytes});
    server.Serve("/moved.png", {302, "text/html", "", server.Url("/pic.png")});
    server.Serve("/sneaky.png", {302, "text/html", "", "file:///etc/hostname"});
    const std::string secure = "https" + server.Url("/pic.png").substr(4);
    server.Serve("/secure.png", {302, "text/html", "", secure});
    auto client = LocalClient();
    EXPECT_EQ(client.Get(server.Url("/moved.png")), kPictureBytes);
    EXPECT_EQ(server.Requests("/pic.png"), 1);
    EXPECT_THROW(client.Get(server.Url("/sneaky.png")), EHttpError);
    EXPECT_THROW(client.Get(server.Url("/secure.png")), EHttpError);
    EXPECT_EQ(server.Connections(), 4);  // the https redirect was not followed
}

TEST(CurlHttpClient, EveryKindOfFailureRaisesEHttpError) {
    LocalHttpServer server;
    server.Serve("/broken.png", {500, "text/html", "<html>server error</html>"});
    auto client = LocalClient();
    const std::string hostAndPath = server.Url("/pic.png").substr(7);  // "127.0.0.1:PORT/pic.png"
    const std::string cases[] = {
        server.Url("/missing.png"),  // the server's 404 page must not pass for a picture
        server.Url("/broken.png"),
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/pic.png",  // refused
        "file:///etc/hostname",  // a document must not read local files through the client
        "ftp://127.0.0.1/pic.png",
        "not a url",
        "https://" + hostAndPath,  // only plain http is spoken
        "HTTPS://" + hostAndPath,
        hostAndPath,  // no scheme: never guessed
        "//" + hostAndPath,
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        EXPECT_THROW(client.Get(url), EHttpError);
    }
    EXPECT_EQ(server.Requests("/missing.png"), 1);
    EXPECT_EQ(server.Requests("/broken.png"), 1);
    EXPECT_EQ(server.Connections(), 2);
}

// The limit is inclusive; one byte more is refused, whether the server announces the
// length or not.
TEST(CurlHttpClient, RefusesABodyLargerThanItsLimit) {
    LocalHttpServer server;
    server.Serve("/fits", LocalHttpServer::MadeUp(1000, true));
    server.Serve("/fits-unannounced", LocalHttpServer::MadeUp(1000, false));
    server.Serve("/over", LocalHttpServer::MadeUp(1001, true));
    server.Serve("/over-unannounced", LocalHttpServer::MadeUp(1001, false));
    CurlHttpOptions options;
    options.noProxy = true;
    options.maxBodyBytes = 1000;
    CurlHttpClient client(options);
    EXPECT_EQ(client.Get(server.Url("/fits")), std::string(1000, 'x'));
    EXPECT_EQ(client.Get(server.Url("/fits-unannounced")), std::string(1000, 'x'));
    for (const char* path : {"/over", "/over-unannounced"}) {
        try {
            client.Get(server.Url(path));
            ADD_FAILURE() << "no error for " << path;
        } catch (const EHttpError& e) {
            EXPECT_STREQ(e.what(), "HTTP request refused: the answer is larger than 1000 bytes") << path;
        }
    }
}

// A 600 MB answer is cut off near the 50 MB limit, or before its body when the server
// announces the length: it is never read whole.
TEST(CurlHttpClient, StopsAHugeAnswerAtTheLimitOfAPicture) {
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
        LocalHttpServer server;
        server.Serve("/huge.png", LocalHttpServer::MadeUp(kHuge, c.announce));
        auto client = LocalClient();
        try {
            client.Get(server.Url("/huge.png"));
            ADD_FAILURE() << "no error";
        } catch (const EHttpError& e) {
            EXPECT_STREQ(e.what(), "HTTP request refused: the answer is larger than 50 MB");
        }
        EXPECT_LE(server.BodyBytesSent(), c.atMost);
    }
}

// In the window such a picture fails like any picture that cannot be fetched.
TEST(CurlHttpClient, AHugeRemotePictureShowsTheBoxOfAFailedPicture) {
    FakeUi ui;
    LocalHttpServer server;
    server.Serve("/huge.png", LocalHttpServer::MadeUp(uint64_t{600} << 20, false));
    const std::string url = server.Url("/huge.png");
    MessageFolder folder;
    auto view = std::make_unique<TfrmEmailView>();
    view->SetHttpClient(std::make_unique<CurlHttpClient>(LocalClient()));
    view->LoadMessageFile(folder.Write("m.cwm", "Subject: x\r\nContent-Type: text/html\r\n\r\n"
                                                "<html><body><img src=\"" + url + "\"></body></html>\r\n"));
    view->lnkLoadImagesClick();
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    EXPECT_EQ(ui.dialogs.boxes[0].text, "Unable to load image " + url);
    EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
    EXPECT_LE(server.BodyBytesSent(), static_cast<uint64_t>(kMaxPictureBytes) * 2);
}
