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
    auto client = LocalClient();
    EXPECT_EQ(client.Get(server.Url("/moved.png")), kPictureBytes);
    EXPECT_EQ(server.Requests("/pic.png"), 1);
    EXPECT_THROW(client.Get(server.Url("/sneaky.png")), EHttpError);
}

TEST(CurlHttpClient, EveryKindOfFailureRaisesEHttpError) {
    LocalHttpServer server;
    server.Serve("/broken.png", {500, "text/html", "<html>server error</html>"});
    auto client = LocalClient();
    const std::string cases[] = {
        server.Url("/missing.png"),  // the server's 404 page must not pass for a picture
        server.Url("/broken.png"),
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/pic.png",  // refused
        "file:///etc/hostname",  // a document must not read local files through the client
        "ftp://127.0.0.1/pic.png",
        "not a url",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        EXPECT_THROW(client.Get(url), EHttpError);
    }
    EXPECT_EQ(server.Requests("/missing.png"), 1);
    EXPECT_EQ(server.Requests("/broken.png"), 1);
}
