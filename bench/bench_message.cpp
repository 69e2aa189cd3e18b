// Loads large messages the way the viewer does (read the file, split it into
// lines, parse, decode every part) and prints wall time, throughput and peak
// memory. Built with GMime (scripts/bench-setup.sh installs it), it also runs
// GMime's in-memory parse and decode of the same file in the same process and
// prints the time ratio (min, median, max over several alternating runs).
//
//   bench_message                 generates 1, 10 and 50 MB messages in a
//                                 temporary folder and measures each
//   bench_message --load FILE     measures one message file
//
// Each measurement runs in a fresh process (this program executed again), so
// that its peak memory is the load's own and not the generator's.
#include <fcntl.h>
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
#include "mime/partwalk.h"
#include "mime/stream.h"

#if defined(CWM_HAVE_GMIME)
#include <gmime/gmime.h>
#endif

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

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}
long PeakKilobytes() { return StatusKilobytes("VmHWM:"); }

// Starts a new peak: the next PeakKilobytes() reports the highest use from now on.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMegabytes() { return static_cast<double>(PeakKilobytes()) * 1024.0 / 1e6; }
// What the program holds before a load (code, libraries, heap).
double ResidentMegabytes() { return static_cast<double>(StatusKilobytes("VmRSS:")) * 1024.0 / 1e6; }

struct TLoadResult {
    std::size_t parts = 0;
    std::size_t decoded = 0;
};

// One load as the viewer does it: read the file, split it into lines, parse,
// decode every part. Each part's decoded bytes are counted and let go, as the
// window does with the attachments it only lists.
TLoadResult LoadOnce(const std::string& path) {
    TLoadResult result;
    mime::TMimeMess message;
    message.Lines().LoadFromFile(path, mime::TLineList::NulByte::IsData);
    message.ParseMessage();
    for (mime::TMimePart& part : mime::WalkParts(message.MessagePart())) {
        part.UnpackBody();
        result.decoded += static_cast<std::size_t>(part.DecodedLines().Size());
        part.DecodedLines().Clear();
        ++result.parts;
    }
    return result;
}

#if defined(CWM_HAVE_GMIME)
// The peer library's in-memory load of the same file: read it into memory,
// parse it, and decode the transfer encoding of every leaf part.
TLoadResult GMimeLoadOnce(const std::string& path) {
    TLoadResult result;
    // Read straight into the array the memory stream takes over: no copy.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    const auto size = static_cast<guint>(fs::file_size(path));
    GByteArray* array = g_byte_array_sized_new(size);
    g_byte_array_set_size(array, size);
    guint got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, array->data + got, size - got);
        if (n <= 0) break;
        got += static_cast<guint>(n);
    }
    ::close(fd);
    g_byte_array_set_size(array, got);
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(array);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (message) {
        g_mime_message_foreach(
            message,
            [](GMimeObject*, GMimeObject* part, gpointer data) {
                auto* r = static_cast<TLoadResult*>(data);
                ++r->parts;
                if (!GMIME_IS_PART(part)) return;
                GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
                if (!content) return;
                GMimeStream* out = g_mime_stream_mem_new();
                g_mime_data_wrapper_write_to_stream(content, out);
                r->decoded += g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out))->len;
                g_object_unref(out);
            },
            &result);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return result;
}
#endif

template <class F>
double Seconds(F&& load) {
    const auto start = std::chrono::steady_clock::now();
    load();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "min … median … max …" of a series of times in milliseconds, and the throughput at the median.
std::string TimesText(const std::vector<double>& seconds, double mb) {
    char text[160];
    std::snprintf(text, sizeof text, "min %7.1f  median %7.1f  max %7.1f ms  %7.1f MB/s",
                  *std::min_element(seconds.begin(), seconds.end()) * 1e3, Median(seconds) * 1e3,
                  *std::max_element(seconds.begin(), seconds.end()) * 1e3, mb / Median(seconds));
    return text;
}

// The first load's peak, as the viewer meets it (later runs reuse freed heap).
template <class F>
double FirstLoad(F&& load, double& peakMb, double& baseMb) {
    baseMb = ResidentMegabytes();
    ResetPeak();
    const double seconds = Seconds(load);
    peakMb = PeakMegabytes();
    return seconds;
}

int Load(const std::string& path) {
    const double mb = static_cast<double>(fs::file_size(path)) / 1e6;
    constexpr int kRuns = 7;
    TLoadResult result;
    double peakMb = 0, baseMb = 0;
    std::vector<double> ours{FirstLoad([&] { result = LoadOnce(path); }, peakMb, baseMb)};
    std::printf("%-22s %6.1f MB  %3zu parts  %6.1f MB decoded  peak %6.1f MB (%.2fx file), %.1f MB over the %.1f MB before\n",
                fs::path(path).filename().c_str(), mb, result.parts, static_cast<double>(result.decoded) / 1e6, peakMb,
                peakMb / mb, peakMb - baseMb, baseMb);
#if defined(CWM_HAVE_GMIME)
    TLoadResult peerResult;
    double peerPeakMb = 0, peerBaseMb = 0;
    std::vector<double> peer{FirstLoad([&] { peerResult = GMimeLoadOnce(path); }, peerPeakMb, peerBaseMb)};
    // Alternate the two, so that both meet the same state of the machine.
    for (int run = 1; run < kRuns; ++run) {
        ours.push_back(Seconds([&] { LoadOnce(path); }));
        peer.push_back(Seconds([&] { GMimeLoadOnce(path); }));
    }
    std::vector<double> ratios;
    for (int run = 0; run < kRuns; ++run) ratios.push_back(ours[run] / peer[run]);
    std::printf("  ours   %s\n", TimesText(ours, mb).c_str());
    std::printf("  GMime  %s  %zu parts  %.1f MB decoded  peak %.1f MB (%.2fx file), %.1f MB over the %.1f MB before\n",
                TimesText(peer, mb).c_str(), peerResult.parts, static_cast<double>(peerResult.decoded) / 1e6, peerPeakMb,
                peerPeakMb / mb, peerPeakMb - peerBaseMb, peerBaseMb);
    std::printf("  time ours/GMime over %d runs: min %.2f  median %.2f  max %.2f\n", kRuns,
                *std::min_element(ratios.begin(), ratios.end()), Median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
#else
    for (int run = 1; run < kRuns; ++run) ours.push_back(Seconds([&] { LoadOnce(path); }));
    std::printf("  ours   %s  (GMime not built in: no comparison)\n", TimesText(ours, mb).c_str());
#endif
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
#if defined(CWM_HAVE_GMIME)
    g_mime_init();
#endif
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
