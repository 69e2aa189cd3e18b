// "Load Images" on a message whose one remote picture is huge (600 MB by default), served by
// a local HTTP server that makes the bytes up as it sends them, on Qt's offscreen platform.
// Each case runs in a process of its own and prints the time from the click until the
// error box, the time until the process is idle, the longest turn of the event loop
// meanwhile, the peak memory of the process, how many bytes the server got rid of, and the
// text of the box.
//   announced  the server announces the length (Content-Length)
//   streamed   the server announces nothing and sends until it is done or cut off
// Usage: bench_viewer_remotepicture [MB [case]...]; without arguments both cases with 600 MB.
#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/dialogs.h"
#include "viewer/emailview.h"
#include "viewer/httpclient.h"

namespace {

// One connection at a time: reads a request, answers 200 with `bytes` made-up bytes.
class HugeAnswerServer {
public:
    HugeAnswerServer(uint64_t bytes, bool announceLength) : bytes_(bytes), announce_(announceLength) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::perror("listen");
            std::exit(1);
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~HugeAnswerServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    uint64_t BytesSent() const { return sent_; }

private:
    void Run() {
        std::vector<char> chunk(1 << 20, 'x');
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string head = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n";
            if (announce_) head += "Content-Length: " + std::to_string(bytes_) + "\r\n";
            head += "Connection: close\r\n\r\n";
            bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
            for (uint64_t left = bytes_; open && left > 0;) {
                const ssize_t n = ::send(client, chunk.data(), std::min<uint64_t>(left, chunk.size()), MSG_NOSIGNAL);
                if (n <= 0) break;
                left -= static_cast<uint64_t>(n);
                sent_ += static_cast<uint64_t>(n);
            }
            ::close(client);
        }
    }

    uint64_t bytes_;
    bool announce_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> sent_{0};
    std::thread thread_;
};

// Answers every box at once and notes when the first one came.
class TimedDialogs : public Dialogs {
public:
    void MessageBox(const std::string& text, const std::string&, Icon) override {
        if (texts.empty()) first = std::chrono::steady_clock::now();
        texts.push_back(text);
    }
    std::optional<std::string> SaveFileDialog(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> SelectFolderDialog(const std::string&) override { return {}; }
    void ListBox(const mime::TLineList&, const std::string&) override {}
    std::vector<std::string> texts;
    std::chrono::steady_clock::time_point first;
};

void Run(const char* name, uint64_t megabytes, bool announce) {
    std::printf("%-10s %5llu MB picture, %s\n", name, static_cast<unsigned long long>(megabytes),
                announce ? "length announced" : "no length announced");
    std::fflush(stdout);
    RunCaseInChild(0, nullptr, [&] {
        HugeAnswerServer server(megabytes << 20, announce);
        const std::string message =
            "From: a@bench.example\r\nTo: b@bench.example\r\nSubject: Huge picture\r\nContent-Type: text/html\r\n\r\n"
            "<html><body><p>Above the picture</p><img src=\"" + server.Url("/huge.png") + "\"></body></html>\r\n";
        const std::filesystem::path path = WriteBenchMessage("remotepicture", message);
        TimedDialogs dialogs;
        ScopedDialogs dialogsGuard(dialogs);
        {
            TfrmEmailView view;
            CurlHttpOptions options;
            options.noProxy = true;  // everything else as the window's own client
            options.totalTimeoutSeconds = 600;
            view.SetHttpClient(std::make_unique<CurlHttpClient>(options));
            view.LoadMessageFile(path.string());
            view.show();
            QApplication::processEvents();
            const auto click = std::chrono::steady_clock::now();
            view.lnkLoadImagesClick();
            view.repaint();
            double stall = 0;
            const double idle = RunUntilIdle(stall) + Ms(std::chrono::steady_clock::now() - click);
            const double box = dialogs.texts.empty() ? -1 : Ms(dialogs.first - click);
            std::printf("  box after %8.0f ms   idle after %8.0f ms   longest stall %6.0f ms   peak %6.0f MB   "
                        "server sent %6.1f MB\n  box: %s\n",
                        box, idle, stall, PeakMemoryMb(), static_cast<double>(server.BytesSent()) / (1 << 20),
                        dialogs.texts.empty() ? "(none)" : dialogs.texts.front().c_str());
        }
        std::filesystem::remove(path);
    }, 600);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Load Images with one huge remote picture from a local server, offscreen (each case in its own process)\n");
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 600;
    for (const auto& [name, announce] : {std::pair{"announced", true}, std::pair{"streamed", false}}) {
        bool wanted = argc < 3;
        for (int i = 2; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], name) == 0;
        if (wanted) Run(name, megabytes, announce);
    }
    return 0;
}
