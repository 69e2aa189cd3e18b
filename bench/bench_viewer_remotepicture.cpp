// "Load Images" with remote pictures served by a local HTTP server, on Qt's offscreen
// platform; each case runs in a process of its own. Printed per case: how long the click
// kept the window (until it returned to the event loop), when the first picture was drawn
// and when every fetch had settled, the longest turn of the event loop meanwhile (how long
// a click of the user would have waited at worst), requests the server saw, the boxes and
// the peak memory of the process.
//   slow      N small pictures, each answered after a delay (default 20 x 500 ms)
//   repeated  one slow picture referred to N times
//   long      N slow pictures spread over a long body
//   silent    N pictures from a server that never answers; after 3 s the user closes the
//             window, which drops the fetches
//   timeout   the same, waiting for the time-out (60 s) and its one box
//   offline   N pictures from a port where nothing listens (no network)
//   announced one huge picture (600 MB by default), its length announced
//   streamed  the same without a length: cut off while it arrives
// Usage: bench_viewer_remotepicture [case [N]]...; without arguments every case with its
// default size.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/common/dialogs.h"
#include "viewer/emailview.h"
#include "viewer/pictures/httpclient.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ServerAnswer {
    std::string body;             // sent as it is, unless madeUpBytes
    uint64_t madeUpBytes = 0;     // a body of this many made-up bytes
    bool announceLength = true;
    int delayMs = 0;              // before the answer
    bool never = false;           // no answer at all, until the client hangs up
};

// Answers every request with the same answer, each connection from a thread of its own.
class BenchServer {
public:
    explicit BenchServer(ServerAnswer answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~BenchServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        for (std::thread& t : clients_) t.join();
        ::close(listener_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    uint64_t BytesSent() const { return sent_; }
    int Requests() const { return requests_; }

private:
    void Run() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            clients_.emplace_back([this, client] {
                Answer(client);
                ::close(client);
            });
        }
    }
    // Waits ms (for ever when negative) or until the client hangs up; false when it did.
    bool Wait(int client, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!stopping_ && (ms < 0 || Clock::now() < end)) {
            pollfd p{client, POLLIN, 0};
            char byte;
            if (::poll(&p, 1, 5) > 0 && ::recv(client, &byte, 1, MSG_PEEK) <= 0) return false;
        }
        return !stopping_;
    }
    void Answer(int client) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        ++requests_;
        if (!Wait(client, answer_.never ? -1 : answer_.delayMs)) return;
        const uint64_t length = answer_.madeUpBytes ? answer_.madeUpBytes : answer_.body.size();
        std::string head = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n";
        if (answer_.announceLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size())) return;
        if (!answer_.madeUpBytes) {
            sent_ += std::max<ssize_t>(0, ::send(client, answer_.body.data(), answer_.body.size(), MSG_NOSIGNAL));
            return;
        }
        std::vector<char> chunk(1 << 20, 'x');
        for (uint64_t left = length; left > 0;) {
            const ssize_t n = ::send(client, chunk.data(), std::min<uint64_t>(left, chunk.size()), MSG_NOSIGNAL);
            if (n <= 0) break;
            left -= static_cast<uint64_t>(n);
            sent_ += static_cast<uint64_t>(n);
        }
    }

    ServerAnswer answer_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
    std::vector<std::thread> clients_;
};

// Answers every box at once and notes when the first one came.
class TimedDialogs : public Dialogs {
public:
    void MessageBox(const std::string& text, const std::string&, Icon) override {
        if (texts.empty()) first = Clock::now();
        texts.push_back(text);
    }
    std::optional<std::string> SaveFileDialog(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> SelectFolderDialog(const std::string&) override { return {}; }
    void ListBox(const mime::TLineList&, const std::string&) override {}
    std::vector<std::string> texts;
    Clock::time_point first;
};

std::string SmallPng() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct Case {
    const char* name;
    int defaultCount;
    const char* what;
};
const Case kCases[] = {
    {"slow", 20, "small pictures, each answered after 500 ms"},
    {"repeated", 50, "references to one picture answered after 500 ms"},
    {"long", 20, "pictures answered after 500 ms, spread over a body of 100,000 paragraphs (4 MB)"},
    {"silent", 35, "pictures from a server that never answers; Close after 3 s"},
    {"timeout", 35, "pictures from a server that never answers, until the time-out"},
    {"offline", 33, "pictures from a port where nothing listens"},
    {"announced", 600, "MB picture, length announced"},
    {"streamed", 600, "MB picture, no length announced"},
};

void Run(const Case& c, uint64_t count) {
    std::printf("%-10s %5llu %s\n", c.name, static_cast<unsigned long long>(count), c.what);
    RunCaseInChild(0, nullptr, [&] {
        const std::string name = c.name;
        ServerAnswer answer;
        if (name == "slow" || name == "repeated" || name == "long") {
            answer.body = SmallPng();
            answer.delayMs = 500;
        } else if (name == "silent" || name == "timeout") {
            answer.never = true;
        } else if (name == "announced" || name == "streamed") {
            answer.madeUpBytes = count << 20;
            answer.announceLength = name == "announced";
        }
        BenchServer server(answer);
        const int pictures = name == "announced" || name == "streamed" ? 1 : static_cast<int>(count);
        std::string firstUrl;
        std::string html = "<html><body><p>Above the pictures</p>";
        for (int i = 0; i < pictures; ++i) {
            const std::string path = name == "repeated" ? "/one.png" : "/" + std::to_string(i) + ".png";
            const std::string url = name == "offline" ? "http://127.0.0.1:1" + path : server.Url(path);
            if (firstUrl.empty()) firstUrl = url;
            html += "<p><img src=\"" + url + "\"></p>";
            if (name == "long")
                for (int j = 0; j < 100000 / pictures; ++j)
                    html += "<p>paragraph " + std::to_string(j) + " between the pictures, of some forty letters</p>\r\n";
        }
        const std::filesystem::path path = WriteBenchMessage(
            "remotepicture", "From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Pictures\r\n"
                             "Content-Type: text/html\r\n\r\n" + html + "</body></html>\r\n");
        TimedDialogs dialogs;
        ScopedDialogs dialogsGuard(dialogs);
        {
            TfrmEmailView view;
            CurlHttpOptions options;
            options.noProxy = true;  // everything else as the window's own fetcher
            auto fetcher = std::make_unique<CurlFetcher>(options);
            const CurlFetcher& fetches = *fetcher;
            view.SetHttpFetcher(std::move(fetcher));
            view.LoadMessageFile(path.string());
            view.show();
            QApplication::processEvents();

            const auto click = Clock::now();
            view.lnkLoadImagesClick();
            const double clickMs = Ms(Clock::now() - click);
            view.repaint();

            // The event loop runs until every fetch has settled (or the user closes the
            // window); a 5 ms ticker measures how long it was kept from turning.
            double stall = 0, firstPicture = -1;
            const auto* preview = view.findChild<RichTextView*>(QStringLiteral("wpEdPreview"));
            auto lastTick = Clock::now();
            QTimer ticker;
            ticker.setTimerType(Qt::PreciseTimer);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                stall = std::max(stall, Ms(now - lastTick) - 5);
                lastTick = now;
            });
            ticker.start(5);
            const double limitMs = name == "silent" ? 3000 : 600000;
            while (view.RemotePicturesBusy() && Ms(Clock::now() - click) < limitMs) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
                if (firstPicture < 0 && !preview->PictureFor(firstUrl).isNull()) firstPicture = Ms(Clock::now() - click);
            }
            const double settledMs = Ms(Clock::now() - click);
            if (name == "silent") {
                const int pending = fetches.Pending();
                const auto close = Clock::now();
                view.done(TfrmEmailView::mrCancel);
                std::printf("  Close with %d fetches pending (%d of them on the wire) took %.1f ms; pending then: %d\n",
                            pending, server.Requests(), Ms(Clock::now() - close), fetches.Pending());
            }
            std::printf("  click returned after %6.1f ms   first picture after %6.0f ms   settled after %7.0f ms   "
                        "longest stall %5.0f ms\n  requests %4d   peak %6.0f MB   server sent %6.1f MB\n",
                        clickMs, firstPicture, settledMs, stall, server.Requests(), PeakMemoryMb(),
                        static_cast<double>(server.BytesSent()) / (1 << 20));
            std::printf("  boxes %zu%s%s\n", dialogs.texts.size(), dialogs.texts.empty() ? "" : ", the first after ",
                        dialogs.texts.empty() ? "" : (std::to_string(static_cast<long>(Ms(dialogs.first - click))) +
                                                      " ms: " + dialogs.texts.front().substr(0, dialogs.texts.front().find('\n')))
                                                         .c_str());
        }
        std::filesystem::remove(path);
    }, 900);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Load Images with remote pictures from a local server, offscreen (each case in its own process)\n");
    bool any = false;
    for (int i = 1; i < argc; ++i)
        for (const Case& c : kCases)
            if (std::strcmp(argv[i], c.name) == 0) {
                const bool sized = i + 1 < argc && std::atoi(argv[i + 1]) > 0;
                Run(c, sized ? std::strtoull(argv[++i], nullptr, 10) : c.defaultCount);
                any = true;
            }
    if (!any)
        for (const Case& c : kCases) Run(c, c.defaultCount);
    return 0;
}
