// Time from starting the message window's load to the window being ready to show, on
// Qt's offscreen platform, for a 100 KB and a 50 MB message written here, and the memory
// the window takes for a message of a million empty parts in 8 MB (only 10,000 of them
// become parts; the rest is one item of the attachment list). Each case runs in a process
// of its own, so that its peak memory is its own.
//
// The first two messages have the shape of real mail with big attachments: multipart/mixed
// with a text and an HTML body (quoted-printable), a quoted-printable text file and base64
// attachments in 76-character lines. Deterministic content.
#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/emailview.h"

namespace {

std::string Base64Lines(size_t bytes, uint32_t seed) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    const size_t chars = (bytes + 2) / 3 * 4;
    out.reserve(chars + chars / 76 * 2 + 2);
    uint32_t x = seed;
    for (size_t i = 0; i < chars; ++i) {
        x = x * 1664525u + 1013904223u;
        out += alphabet[(x >> 24) & 63];
        if ((i + 1) % 76 == 0) out += "\r\n";
    }
    return out + "\r\n";
}

std::string Message(size_t targetBytes) {
    std::string m =
        "From: \"Bench Sender\" <sender@bench.example>\r\n"
        "To: a@bench.example, \"B, Person\" <b@bench.example>, c@bench.example\r\n"
        "Cc: d@bench.example\r\n"
        "Subject: Load benchmark\r\n"
        "Date: Tue, 1 Oct 2019 14:30:05 +0000\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
        "--b2\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
    for (int i = 0; i < 40; ++i) m += "Plain line " + std::to_string(i) + " of the text body with caf=C3=A9.\r\n";
    m += "--b2\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "<html><body>\r\n";
    for (int i = 0; i < 150; ++i)
        m += "<p>Paragraph " + std::to_string(i) + " of the <b>HTML</b> body with a <a href=3D\"http://x.example/" +
             std::to_string(i) + "\">link</a>.</p>\r\n";
    m += "</body></html>\r\n--b2--\r\n";
    m += "--b1\r\nContent-Type: text/plain; name=\"log.txt\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"
         "Content-Disposition: attachment; filename=\"log.txt\"\r\n\r\n";
    for (int i = 0; i < 200; ++i) m += "log entry " + std::to_string(i) + " =3D ok\r\n";
    int n = 0;
    while (m.size() + 200 < targetBytes) {
        const size_t remaining = targetBytes - m.size() - 200;
        const size_t raw = std::min<size_t>(remaining * 3 / 4 * 76 / 78, 8u << 20);
        m += "--b1\r\nContent-Type: application/octet-stream; name=\"file" + std::to_string(n) +
             ".bin\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"file" +
             std::to_string(n) + ".bin\"\r\n\r\n";
        m += Base64Lines(std::max<size_t>(raw, 3), 77u + n);
        ++n;
    }
    return m + "--b1--\r\n";
}

// multipart/mixed of a million parts that hold nothing: "--b1", an empty line, a million times.
std::string EmptyPartsMessage(size_t parts) {
    std::string m = "From: sender@bench.example\r\nSubject: empty parts\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n";
    m.reserve(m.size() + parts * 8 + 8);
    for (size_t i = 0; i < parts; ++i) m += "--b1\r\n\r\n";
    return m + "--b1--\r\n";
}


// What the process holds now (VmRSS), in megabytes.
double ResidentMemoryMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Starts a new peak: PeakMemoryMb() reports the highest use from now on.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Loads the message rounds times. The peak memory is that of the loads, after the message
// was written and let go.
void Run(const char* label, std::string message, int rounds) {
    const std::filesystem::path path = WriteBenchMessage("load", message);
    std::string().swap(message);
    const double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    ResetPeakMemory();
    const double before = ResidentMemoryMb();
    std::vector<double> load, ready;
    for (int r = 0; r < rounds; ++r) {
        TfrmEmailView view;
        const auto t0 = std::chrono::steady_clock::now();
        view.LoadMessageFile(path.string());
        const auto t1 = std::chrono::steady_clock::now();
        view.grab();  // first layout and paint: the window could be shown now
        const auto t2 = std::chrono::steady_clock::now();
        load.push_back(Ms(t1 - t0));
        ready.push_back(Ms(t2 - t0));
    }
    std::sort(load.begin(), load.end());
    std::sort(ready.begin(), ready.end());
    int rows = 0;
    {
        TfrmEmailView view;
        view.LoadMessageFile(path.string());
        rows = view.findChild<QTreeWidget*>(QStringLiteral("RzListView1"))->topLevelItemCount();
    }
    std::printf("%-12s %8.2f MB  load: best %8.1f ms, median %8.1f ms   ready to show (load + first paint): best %8.1f ms,"
                " median %8.1f ms   list: %d items   peak memory %7.1f MB (%6.1f MB held before)\n",
                label, mb, load.front(), load[load.size() / 2], ready.front(), ready[ready.size() / 2], rows,
                PeakMemoryMb(), before);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("Message window load, offscreen (targets: 100 KB < 150 ms, 50 MB < 3 s;"
                " a million empty parts in far less than a gigabyte)\n");
    bool ok = RunCaseInChild(argc, argv, [] { Run("100KB", Message(100 * 1000), 9); });
    ok = RunCaseInChild(argc, argv, [] { Run("50MB", Message(50 * 1000 * 1000), 3); }) && ok;
    ok = RunCaseInChild(argc, argv, [] { Run("1M-empty", EmptyPartsMessage(1000 * 1000), 3); }) && ok;
    return ok ? 0 : 1;
}
