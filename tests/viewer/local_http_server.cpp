/*
 * LocalHttpServer binds a loopback socket on a port the kernel picks and runs Run on a thread,
 * which gives each accepted connection its own thread running Handle. Handle reads the request
 * head and takes the path from the request line. It counts the request under mutex_ and looks up
 * the answer stored by Serve. It then writes an HTTP/1.0 head and body, waiting first for Release
 * when the answer is held. The counters shared across threads are atomics, while answers_, counts_
 * and total_ are guarded by mutex_.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>

namespace {

// Port 0 lets the kernel choose, and getsockname reads the chosen port back into port. A failure
// throws runtime_error.
int ListenOnLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Returns the number of bytes sent before the peer went away.
size_t SendAll(int fd, const char* data, size_t size) {
    size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in
        // the test process.
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    return sent;
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
    listener_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Run(); });
}

LocalHttpServer::~LocalHttpServer() {
    // stopping_ is set before the shutdown, so the failing accept sends Run back to its loop test
    // and out. It also ends HoldWhileConnected in held client threads. The accepting thread is
    // joined before clients_ is walked because only that thread adds to it.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // wakes accept()
    thread_.join();
    for (std::thread& client : clients_) client.join();
    ::close(listener_);
}

void LocalHttpServer::Release() { released_ = true; }

namespace {

bool WaitUntil(const std::function<bool()>& done) {
    // The loop makes 10000 tries 1 ms apart, about 10 s, then a final check.
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Waits until released or stopping; false when the client hung up first.
bool HoldWhileConnected(int client, const std::atomic<bool>& released, const std::atomic<bool>& stopping) {
    // The loop polls in 10 ms steps. MSG_PEEK tests for a close without consuming data, and a recv
    // of 0 or less means the client hung up.
    while (!released && !stopping) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char byte;
            if (::recv(client, &byte, 1, MSG_PEEK) <= 0) return false;
        }
    }
    return true;
}

}  // namespace

bool LocalHttpServer::WaitForHangUps(int n) const {
    return WaitUntil([&] { return hungUp_ >= n; });
}

void LocalHttpServer::Serve(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LocalHttpServer::Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

int LocalHttpServer::TotalRequests() const {
    std::lock_guard lock(mutex_);
    return total_;
}

int LocalHttpServer::UnusedPort() {
    int port = 0;
    int fd = ListenOnLoopback(port);
    ::close(fd);
    return port;
}

void LocalHttpServer::Run() {
    while (!stopping_) {
        int client = ::accept(listener_, nullptr, nullptr);
        // An accept error, as after the shutdown, loops back to test stopping_.
        if (client < 0)
            continue;
        ++connections_;
        clients_.emplace_back([this, client] {
            Handle(client);
            ::close(client);
            // closed_ counts up after the close, so BodyBytesSent can wait for it to reach
            // connections_.
            ++closed_;
        });
    }
}

void LocalHttpServer::Handle(int client) {
    std::string request;
    char buf[4096];
    // The loop reads until the blank line ending the head or 64 KiB. A client that closes first is
    // never counted.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, static_cast<size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const size_t sp1 = request.find(' ');
    // For example, "GET /a.png HTTP/1.1" gives sp1 3 and sp2 10, so the path is substr(4, 6),
    // which is "/a.png". A line without two spaces is counted under the empty path.
    const size_t sp2 = request.find(' ', sp1 + 1);
    const std::string path = sp1 == std::string::npos || sp2 == std::string::npos
                                 ? std::string()
                                 : request.substr(sp1 + 1, sp2 - sp1 - 1);
    Answer answer{404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>"};
    {
        std::lock_guard lock(mutex_);
        // The request is counted before any hold, so held and hung-up requests show in Requests
        // too.
        ++counts_[path];
        ++total_;
        auto it = answers_.find(path);
        if (it != answers_.end())
            answer = it->second;
    }
    if (answer.held && !HoldWhileConnected(client, released_, stopping_)) {
        ++hungUp_;
        return;
    }
    const uint64_t length = answer.madeUpBytes ? answer.madeUpBytes : answer.body.size();
    // Without Content-Length, only the closing connection tells the client where the body ends.
    const std::string head = "HTTP/1.0 " + std::to_string(answer.status) + " Status\r\n" +
                             "Content-Type: " + answer.contentType + "\r\n" +
                             (answer.announceLength ? "Content-Length: " + std::to_string(length) + "\r\n" : "") +
                             (answer.location.empty() ? "" : "Location: " + answer.location + "\r\n") +
                             "Connection: close\r\n\r\n";
    // A head that was not fully sent means the peer left, so no body follows.
    if (SendAll(client, head.data(), head.size()) < head.size())
        return;
    if (!answer.madeUpBytes) {
        bodyBytesSent_ += SendAll(client, answer.body.data(), answer.body.size());
        return;
    }
    // One 1 MiB buffer is reused. For example, 2.5 MiB goes out as 1, 1, then 0.5 MiB, and it
    // stops early if a send falls short.
    const std::string chunk(1 << 20, 'x');
    for (uint64_t left = length; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        const size_t sent = SendAll(client, chunk.data(), n);
        bodyBytesSent_ += sent;
        if (sent < n)
            return;
        left -= n;
    }
}

uint64_t LocalHttpServer::BodyBytesSent() const {
    // It waits up to about 10 s for every accepted connection to close.
    for (int i = 0; i < 10000 && closed_ < connections_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bodyBytesSent_;
}
