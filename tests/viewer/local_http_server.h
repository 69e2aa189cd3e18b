// A tiny HTTP/1.0 server on 127.0.0.1 for the remote-picture tests: it serves
// fixed answers by path, each connection from a thread of its own, and counts every
// request. An answer can be held back until the test releases it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
public:
    struct Answer {
        Answer() = default;
        Answer(int status, std::string contentType, std::string body, std::string location = {})
            : status(status), contentType(std::move(contentType)), body(std::move(body)),
              location(std::move(location)) {}
        int status = 200;
        std::string contentType = "application/octet-stream";
        std::string body;
        std::string location;  // sent as a Location header when not empty
        // When not 0: the body is this many bytes made up while they are sent (a large
        // answer without holding it in memory), and body is not used.
        uint64_t madeUpBytes = 0;
        bool announceLength = true;  // send a Content-Length header
        // Sent only once Release() is called (a server that does not answer); a client
        // that hangs up meanwhile is counted in HungUp().
        bool held = false;
    };

    // An answer of bytes made up as they are sent.
    static Answer MadeUp(uint64_t bytes, bool announceLength) {
        Answer answer(200, "image/png", "");
        answer.madeUpBytes = bytes;
        answer.announceLength = announceLength;
        return answer;
    }

    LocalHttpServer();  // listens on an ephemeral port at once
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // Paths without an answer get 404 with a small HTML page.
    void Serve(const std::string& path, Answer answer);
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT" + path
    int Requests(const std::string& path) const;
    int TotalRequests() const;
    // Every connection accepted, also one that never sent a whole request.
    int Connections() const { return connections_; }
    // Body bytes handed to the network, over all connections; waits until every accepted
    // connection is answered and closed (a client that hangs up ends its answer).
    uint64_t BodyBytesSent() const;

    // Sends the held answers, now and from now on.
    void Release();
    // Connections whose client hung up while its answer was held.
    int HungUp() const { return hungUp_; }
    // Waits (up to 10 s) until n clients have hung up on held answers.
    bool WaitForHangUps(int n) const;

    // A port on 127.0.0.1 where nothing listens, so connecting is refused.
    static int UnusedPort();

private:
    void Run();
    void Handle(int client);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closed_{0};
    std::atomic<uint64_t> bodyBytesSent_{0};
    std::atomic<int> hungUp_{0};
    std::atomic<bool> released_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::map<std::string, int> counts_;
    int total_ = 0;
    std::thread thread_;
    std::vector<std::thread> clients_;  // touched by the accepting thread only
};
