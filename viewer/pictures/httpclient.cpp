#include "viewer/pictures/httpclient.h"

#include "mime/headertext.h"

#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// libcurl wants its global set-up once per process before any handle exists.
void EnsureCurlInitialised() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

std::string SizeText(int64_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MB";
    return std::to_string(bytes) + " bytes";
}

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

}  // namespace

// ---------------------------------------------------------------- answers from a function

FunctionFetcher::FunctionFetcher(Get get) : get_(std::move(get)) {}

FunctionFetcher::~FunctionFetcher() = default;

void FunctionFetcher::Fetch(const std::string& url, Done done) {
    QTimer::singleShot(0, this, [this, url, done = std::move(done), generation = generation_] {
        if (generation != generation_) return;
        Result result;
        try {
            result.body = get_(url);
        } catch (const EHttpError& e) {
            result.error = e.what();
        }
        done(std::move(result));
    });
}

void FunctionFetcher::CancelAll() { ++generation_; }

// ---------------------------------------------------------------- libcurl, multi interface

struct CurlFetcher::Transfer {
    struct EasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, EasyDeleter> easy;
    Done done;
    std::string body;
    int64_t limit = 0;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    // Stops the transfer (by taking nothing) once the body would pass its limit.
    static size_t Append(char* data, size_t size, size_t count, void* target) {
        auto& t = *static_cast<Transfer*>(target);
        const size_t bytes = size * count;
        if (static_cast<int64_t>(t.body.size() + bytes) > t.limit) {
            t.tooLarge = true;
            return 0;
        }
        t.body.append(data, bytes);
        return bytes;
    }
};

// The notifiers of one socket that libcurl asked us to watch. They belong to the fetcher
// (as Qt children) and are deleted from the event loop, since libcurl may drop a socket
// while one of them is delivering its signal.
struct CurlFetcher::Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    ~Watch() {
        for (QSocketNotifier* n : {read, write}) {
            n->setEnabled(false);
            n->deleteLater();
        }
    }
};

// libcurl's callbacks, with the exact types it calls them with.
struct CurlCallbacks {
    static int OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<CurlFetcher*>(self)->WatchSocket(socket, what);
        return 0;
    }
    static int OnTimer(CURLM*, long timeoutMs, void* self) {
        QTimer* timer = static_cast<CurlFetcher*>(self)->timer_;
        if (timeoutMs < 0)
            timer->stop();
        else
            timer->start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
};

CurlFetcher::CurlFetcher(CurlHttpOptions options) : options_(options), timer_(new QTimer(this)) {
    EnsureCurlInitialised();
    multi_ = curl_multi_init();
    if (!multi_) throw EHttpError("Unable to start HTTP requests");
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::OnSocket);
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &CurlCallbacks::OnTimer);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(Multi(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, options_.connectionsPerHost);
    curl_multi_setopt(Multi(multi_), CURLMOPT_MAX_TOTAL_CONNECTIONS, options_.connectionsInAll);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { Drive(CURL_SOCKET_TIMEOUT, 0); });
}

CurlFetcher::~CurlFetcher() {
    CancelAll();
    watches_.clear();
    curl_multi_cleanup(Multi(multi_));
}

void CurlFetcher::AnswerLater(Done done, Result result) {
    QTimer::singleShot(0, this, [this, done = std::move(done), result = std::move(result), generation = generation_] {
        if (generation == generation_) done(result);
    });
}

void CurlFetcher::Fetch(const std::string& url, Done done) {
    // libcurl would guess a scheme for an address without one ("host/pic.png"), so the
    // scheme is checked here rather than left to its protocol list alone.
    if (!mime::StartsWithTextAscii(url, "http://")) {
        AnswerLater(std::move(done), {{}, "HTTP request refused: only http addresses are fetched"});
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->easy.reset(curl_easy_init());
    if (!t->easy) {
        AnswerLater(std::move(done), {{}, "Unable to start an HTTP request"});
        return;
    }
    t->done = std::move(done);
    t->limit = options_.maxBodyBytes;
    CURL* h = t->easy.get();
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
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::Append);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
    // Refuses an announced length beyond the limit before any of the body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    if (options_.noProxy) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");

    transfers_.emplace(h, std::move(t));
    // Starts nothing yet: libcurl asks for a time-out of 0, and the timer starts the
    // transfer from the event loop.
    if (curl_multi_add_handle(Multi(multi_), h) != CURLM_OK) {
        Done failed = std::move(transfers_[h]->done);
        transfers_.erase(h);
        AnswerLater(std::move(failed), {{}, "Unable to start an HTTP request"});
    }
}

void CurlFetcher::CancelAll() {
    ++generation_;
    for (auto& [easy, transfer] : transfers_) curl_multi_remove_handle(Multi(multi_), transfer->easy.get());
    transfers_.clear();
}

void CurlFetcher::WatchSocket(int socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        watches_.erase(socket);
        return;
    }
    auto& watch = watches_[socket];
    if (!watch) {
        watch = std::make_unique<Watch>();
        watch->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        watch->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch->read, &QSocketNotifier::activated, this, [this, socket] { Drive(socket, CURL_CSELECT_IN); });
        connect(watch->write, &QSocketNotifier::activated, this, [this, socket] { Drive(socket, CURL_CSELECT_OUT); });
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlFetcher::Drive(int socket, int events) {
    int running = 0;
    curl_multi_socket_action(Multi(multi_), socket, events, &running);

    // Take every finished transfer out first: an answer may start or cancel fetches.
    std::vector<std::pair<Done, Result>> answers;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode rc = message->data.result;
        const auto it = transfers_.find(easy);
        if (it == transfers_.end()) continue;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers_.erase(it);
        curl_multi_remove_handle(Multi(multi_), easy);
        Result result;
        if (t->tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            result.error = "HTTP request refused: the answer is larger than " + SizeText(options_.maxBodyBytes);
        else if (rc != CURLE_OK)
            result.error = std::string("HTTP request failed: ") + (t->errorText[0] ? t->errorText : curl_easy_strerror(rc));
        else
            result.body = std::move(t->body);
        answers.emplace_back(std::move(t->done), std::move(result));
    }
    const uint64_t generation = generation_;
    for (auto& [done, result] : answers) {
        if (generation != generation_) return;  // an answer cancelled the rest
        done(std::move(result));
    }
}
