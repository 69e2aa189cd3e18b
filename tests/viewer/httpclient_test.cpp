#include "viewer/httpclient.h"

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
