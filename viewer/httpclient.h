// Fetching remote pictures: a blocking HTTP GET behind a small interface, so
// that the window can be tested with a fake and the real client stays simple.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Raised for every failed fetch: no connection, a refused scheme, a time-out,
// and an HTTP error status (400 and above).
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Blocks until the whole response body has arrived and returns it.
    // Runs no event loop: no user input is handled while it waits.
    virtual std::string Get(const std::string& url) = 0;
};

// The largest remote picture the window takes: a response body beyond it is refused
// while it arrives, so that a huge or endless answer never fills the memory.
inline constexpr int64_t kMaxPictureBytes = int64_t{50} * 1024 * 1024;

struct CurlHttpOptions {
    // Bypass every proxy (tests talk to a server on 127.0.0.1).
    bool noProxy = false;
    long connectTimeoutSeconds = 15;
    long totalTimeoutSeconds = 60;
    // A body larger than this raises EHttpError: at once when the server announces its
    // length, otherwise as soon as the bytes received pass it.
    int64_t maxBodyBytes = kMaxPictureBytes;
};

// libcurl's easy interface. Only addresses that begin with "http://" are fetched,
// and redirects (at most 5) are followed only to http addresses, so a document can
// never make us speak https or another scheme, or read local files.
class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpOptions options = {});
    std::string Get(const std::string& url) override;

private:
    CurlHttpOptions options_;
};
