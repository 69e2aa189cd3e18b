// Loads large messages the way the viewer does (read the file, split it into
// lines, parse, decode every part) and prints wall time, throughput and peak
// memory.
//
//   bench_message                 generates 1, 10 and 50 MB messages in a
//                                 temporary folder and measures each
//   bench_message --load FILE     measures one message file
//
// Each measurement runs in a fresh process (this program executed again), so
// that its peak memory is the load's own and not the generator's.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mime/codecs.h"
#include "mime/mimemess.h"

namespace {

namespace fs = std::filesystem;

// Deterministic pseudo-random numbers (xorshift64*), so every run writes the
// same bytes.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed) {}
    std::uint64_t Next() {
        FState ^= FState >> 12;
        FState ^= FState << 25;
        FState ^= FState >> 27;
        return FState * 0x2545F4914F6CDD1DULL;
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t FState;
};

const char* const kWords[] = {"ticket", "customer", "service", "message", "reply",    "order",  "invoice",
                              "the",    "a",        "and",     "of",      "delivery", "caf\xE9", "na\xEFve",
                              "please", "thanks",   "regards", "status",  "update",   "case",   "number"};

// A line of words, at most width bytes.
std::string TextLine(TRandom& rnd, std::size_t width) {
    std::string line;
    for (;;) {
        const char* word = kWords[rnd.Below(std::size(kWords))];
        if (line.size() + std::strlen(word) + 1 > width) break;
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

// Quoted-printable lines of at most 76 characters with soft line breaks.
void AppendQuotedPrintable(std::string& out, TRandom& rnd, std::size_t bytes) {
    const std::size_t end = out.size() + bytes;
    while (out.size() < end) {
        std::string encoded = mime::EncodeQuotedPrintableText(TextLine(rnd, 150));
        std::size_t pos = 0;
        while (encoded.size() - pos > 75) {
            std::size_t n = 75;
            while (n > 0 && (encoded[pos + n - 1] == '=' || encoded[pos + n - 2] == '=')) --n;
            out.append(encoded, pos, n);
            out += "=\r\n";
            pos += n;
        }
        out.append(encoded, pos, std::string::npos);
        out += "\r\n";
    }
}

std::string GenerateMessage(std::size_t size) {
    TRandom rnd(0xCA5E'3A7Eu + size);
    std::string m;
    m.reserve(size + 4096);
    m += "From: \"Bench, Sender\" <bench@example.com>\r\n"
         "To: one@example.com, \"Two, Recipient\" <two@example.com>\r\n"
         "Cc: =?iso-8859-1?q?Caf=E9?= <cafe@example.com>\r\n"
         "Subject: =?utf-8?q?Benchmark_message?=\r\n"
         "Date: Tue, 1 Jun 2021 10:00:00 +0200\r\n"
         "Message-ID: <bench@example.com>\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"=_mixed_0001\"\r\n"
         "\r\n"
         "This is a multi-part message in MIME format.\r\n"
         "--=_mixed_0001\r\n"
         "Content-Type: multipart/alternative; boundary=\"=_alt_0002\"\r\n"
         "\r\n"
         "--=_alt_0002\r\n"
         "Content-Type: text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: 8bit\r\n"
         "\r\n";
    const std::size_t textBytes = size / 20;
    for (std::size_t end = m.size() + textBytes; m.size() < end;) m += TextLine(rnd, 72) + "\r\n";
    m += "--=_alt_0002\r\n"
         "Content-Type: text/html; charset=iso-8859-1\r\n"
         "\r\n"
         "<html><head><title>Benchmark</title></head><body>\r\n";
    for (std::size_t end = m.size() + textBytes; m.size() < end;) m += "<p>" + TextLine(rnd, 68) + "</p>\r\n";
    m += "</body></html>\r\n--=_alt_0002--\r\n\r\n";

    m += "--=_mixed_0001\r\n"
         "Content-Type: text/plain; charset=iso-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n"
         "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
         "\r\n";
    AppendQuotedPrintable(m, rnd, size / 10);

    constexpr int kAttachments = 4;
    const std::size_t remaining = size > m.size() + 2048 ? size - m.size() - 2048 : 4096;
    const std::size_t encodedPerAttachment = remaining / kAttachments;
    std::string raw(57, '\0');
    for (int a = 0; a < kAttachments; ++a) {
        m += "--=_mixed_0001\r\n"
             "Content-Type: application/octet-stream; name=\"data" +
             std::to_string(a) +
             ".bin\"\r\n"
             "Content-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"data" +
             std::to_string(a) + ".bin\"\r\n\r\n";
        for (std::size_t written = 0; written < encodedPerAttachment; written += 78) {
            for (char& c : raw) c = static_cast<char>(rnd.Next() >> 56);
            m += mime::EncodeBase64(raw);
            m += "\r\n";
        }
    }
    m += "--=_mixed_0001--\r\n";
    return m;
}

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::string data(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    return data;
}

// One load as the viewer does it; returns the number of parts.
std::size_t LoadOnce(const std::string& path, std::size_t& decodedBytes) {
    mime::TMimeMess message;
    message.Lines().SetText(ReadFile(path), mime::TLineList::NulByte::IsData);
    message.ParseMessage();
    std::size_t parts = 0;
    decodedBytes = 0;
    std::vector<mime::TMimePart*> pending{&message.MessagePart()};
    while (!pending.empty()) {
        mime::TMimePart* part = pending.back();
        pending.pop_back();
        part->UnpackBody();
        decodedBytes += static_cast<std::size_t>(part->DecodedLines().Size());
        ++parts;
        for (int i = 0; i < part->PartCount(); ++i) pending.push_back(part->PartAt(i));
    }
    return parts;
}

int Load(const std::string& path) {
    const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
    constexpr int kRuns = 5;
    double best = 1e9;
    std::size_t parts = 0, decoded = 0;
    double peakMb = 0;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        parts = LoadOnce(path, decoded);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        // The first load's peak is the viewer's; later runs reuse freed heap.
        if (run == 0) peakMb = static_cast<double>(PeakKilobytes()) / 1024.0 * 1.048576;
    }
    std::printf("%-28s %8.1f MB  %3zu parts  %8.1f MB decoded  best of %d: %7.1f ms  %7.1f MB/s  peak %7.1f MB (%.2fx)\n",
                fs::path(path).filename().c_str(), mb, parts, static_cast<double>(decoded) / 1e6, kRuns, best * 1e3,
                mb / best, peakMb, peakMb / mb);
    return 0;
}

int RunChild(const char* self, const std::string& path) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        execl(self, self, "--load", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return Load(argv[2]);
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--load FILE]\n", argv[0]);
        return 2;
    }
    char dirTemplate[] = "/tmp/bench_message.XXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const fs::path dir = dirTemplate;
    int status = 0;
    for (std::size_t mb : {1, 10, 50}) {
        const fs::path file = dir / ("message-" + std::to_string(mb) + "mb.eml");
        {
            std::string text = GenerateMessage(mb * 1000 * 1000);
            std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        status |= RunChild("/proc/self/exe", file.string());
    }
    if (!std::getenv("CWM_BENCH_KEEP")) fs::remove_all(dir);
    else std::printf("kept %s\n", dir.c_str());
    return status;
}
