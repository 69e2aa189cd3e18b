#include "viewer/httpclient.h"

#include "mime/headertext.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// libcurl wants its global set-up once per process before any handle exists.
void EnsureCurlInitialised() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

struct CurlHandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct BodySink {
    std::string body;
    int64_t limit = 0;
    bool tooLarge = false;
};

// Stops the transfer (by taking nothing) once the body would pass its limit.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    auto& sink = *static_cast<BodySink*>(target);
    const size_t bytes = size * count;
    if (static_cast<int64_t>(sink.body.size() + bytes) > sink.limit) {
        sink.tooLarge = true;
        return 0;
    }
    sink.body.append(data, bytes);
    return bytes;
}

std::string SizeText(int64_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : options_(options) {
    EnsureCurlInitialised();
}

std::string CurlHttpClient::Get(const std::string& url) {
    // libcurl would guess a scheme for an address without one ("host/pic.png"), so the
    // scheme is checked here rather than left to its protocol list alone.
    if (!mime::StartsWithTextAscii(url, "http://"))
        throw EHttpError("HTTP request refused: only http addresses are fetched");
    std::unique_ptr<CURL, CurlHandleDeleter> curl(curl_easy_init());
    if (!curl)
        throw EHttpError("Unable to start an HTTP request");
    CURL* h = curl.get();

    BodySink sink;
    sink.limit = options_.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);  // a 404 page is a failure, not a picture
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options_.totalTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Caseway E-Mail Viewer");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Refuses an announced length beyond the limit before any of the body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    if (options_.noProxy)
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");

    const CURLcode rc = curl_easy_perform(h);
    if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EHttpError("HTTP request refused: the answer is larger than " + SizeText(options_.maxBodyBytes));
    if (rc != CURLE_OK) {
        std::string message = "HTTP request failed: ";
        message += errorText[0] ? errorText : curl_easy_strerror(rc);
        throw EHttpError(message);
    }
    return std::move(sink.body);
}
