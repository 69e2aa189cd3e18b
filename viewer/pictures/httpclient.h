// Fetching remote pictures over HTTP without blocking the window: a fetch is started and
// returns at once; its answer comes later from the event loop. Behind a small interface,
// so that the window can be tested with a fetcher that answers from a function.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class QSocketNotifier;
class QTimer;

// A failed fetch: no connection, a refused scheme, a time-out, an answer over the size
// limit, or an HTTP error status (400 and above).
class EHttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest remote picture the window takes: a response body beyond it is refused
// while it arrives, so that a huge or endless answer never fills the memory.
inline constexpr int64_t kMaxPictureBytes = int64_t{50} * 1024 * 1024;

class HttpFetcher {
public:
    // The whole response body, or the reason the fetch failed.
    struct Result {
        std::string body;
        std::optional<std::string> error;
    };
    using Done = std::function<void(Result)>;

    virtual ~HttpFetcher() = default;
    // Starts a GET of url and returns at once. done runs once, later, from the event loop
    // (never inside Fetch), unless the fetch is cancelled first.
    virtual void Fetch(const std::string& url, Done done) = 0;
    // Drops every fetch not yet answered: their done never runs.
    virtual void CancelAll() = 0;
};

// Answers each fetch from the event loop with what get returns, or with the text of the
// EHttpError it raises; for tests and for a window without a network.
class FunctionFetcher : public QObject, public HttpFetcher {
public:
    using Get = std::function<std::string(const std::string& url)>;
    explicit FunctionFetcher(Get get);
    ~FunctionFetcher() override;
    void Fetch(const std::string& url, Done done) override;
    void CancelAll() override;

private:
    Get get_;
    // Bumped by CancelAll: an answer queued before it is dropped.
    uint64_t generation_ = 0;
};

struct CurlHttpOptions {
    // Bypass every proxy (tests talk to a server on 127.0.0.1).
    bool noProxy = false;
    long connectTimeoutSeconds = 15;
    long totalTimeoutSeconds = 60;
    // A body larger than this fails: at once when the server announces its length,
    // otherwise as soon as the bytes received pass it.
    int64_t maxBodyBytes = kMaxPictureBytes;
    // Connections open at the same time, to one host and in all; further fetches wait.
    long connectionsPerHost = 6;
    long connectionsInAll = 16;
};

// libcurl's multi interface driven from the Qt event loop: several fetches run at once
// and the window keeps answering input meanwhile. Only addresses that begin with
// "http://" are fetched, and redirects (at most 5) are followed only to http addresses,
// so a document can never make us speak https or another scheme, or read local files.
class CurlFetcher : public QObject, public HttpFetcher {
public:
    explicit CurlFetcher(CurlHttpOptions options = {});
    ~CurlFetcher() override;
    CurlFetcher(const CurlFetcher&) = delete;
    CurlFetcher& operator=(const CurlFetcher&) = delete;

    void Fetch(const std::string& url, Done done) override;
    void CancelAll() override;
    // Fetches not yet answered.
    int Pending() const { return static_cast<int>(transfers_.size()); }

private:
    struct Transfer;
    struct Watch;
    friend struct CurlCallbacks;
    // libcurl asks to watch a socket for what (in, out, both) or to stop watching it.
    void WatchSocket(int socket, int what);
    // Lets libcurl work on a socket (or on its time-outs) and answers what has finished.
    void Drive(int socket, int events);
    // Answers a fetch from the event loop (a refused address, say).
    void AnswerLater(Done done, Result result);

    CurlHttpOptions options_;
    void* multi_ = nullptr;  // CURLM
    QTimer* timer_ = nullptr;
    std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by CURL easy handle
    std::map<int, std::unique_ptr<Watch>> watches_;         // by socket
    uint64_t generation_ = 0;
};
