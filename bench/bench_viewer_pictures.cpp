// Message window load times for messages that stress the picture handling, on Qt's
// offscreen platform (messages written here, deterministic content):
//   cid       N tiny inline pictures, each with a Content-ID, and an HTML body that refers
//             to every one of them once, each picture in a paragraph of its own
//   cid-inline the same with all pictures in one paragraph (Qt's HTML import then costs
//             time in proportion to the square of the pictures in that paragraph)
//   repeat    one ~200 KB PNG referred to N times by the HTML body, one paragraph each
//   parts     N small attachment parts under a plain-text body
//   lines     an HTML body of N short lines: Qt 6.4's document layout stalls for good once
//             a document is taller than about 2^23 pixels (some 600000 lines)
// Usage: bench_viewer_pictures [cid|cid-inline|repeat|parts|lines N]...; without arguments
// cid, repeat and parts run at 20000, 50000 and 100000.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "bench/viewer_bench_support.h"
#include "viewer/emailview.h"

namespace {

// A 1 x 1 white GIF.
const char kGifBase64[] = "R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=";

std::string Base64Lines(const QByteArray& bytes) {
    const QByteArray b64 = bytes.toBase64();
    std::string out;
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76).toStdString() + "\r\n";
    return out;
}

// Noise does not compress: 2000 x 34 RGB pixels give a PNG of about 200 KB. Low, so that
// 50000 paragraphs of it stay below the document height where Qt's layout stalls (see
// "lines").
QByteArray NoisePng() {
    QImage image(2000, 34, QImage::Format_RGB888);
    uint32_t x = 12345;
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int i = 0; i < image.width() * 3; ++i) {
            x = x * 1664525u + 1013904223u;
            line[i] = static_cast<uchar>(x >> 24);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

std::string Head(const std::string& type) {
    return "From: bench@example.com\r\nTo: reader@example.com\r\nSubject: Pictures\r\n"
           "Date: Tue, 1 Oct 2019 14:30:05 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: " + type + "; boundary=\"B\"\r\n\r\n";
}

// ownParagraph false puts every picture into one paragraph.
std::string CidMessage(int n, bool ownParagraph) {
    std::string html = "<html><body>\r\n";
    for (int i = 0; i < n; ++i)
        html += ownParagraph ? "<p><img src=\"cid:p" + std::to_string(i) + "\"></p>\r\n"
                             : "<img src=\"cid:p" + std::to_string(i) + "\">\r\n";
    std::string m = Head("multipart/related") + "--B\r\nContent-Type: text/html\r\n\r\n" + html + "</body></html>\r\n";
    for (int i = 0; i < n; ++i)
        m += "--B\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <p" +
             std::to_string(i) + ">\r\n\r\n" + kGifBase64 + "\r\n";
    return m + "--B--\r\n";
}

std::string RepeatMessage(int n, size_t& pictureBytes) {
    const QByteArray png = NoisePng();
    pictureBytes = static_cast<size_t>(png.size());
    std::string html = "<html><body>\r\n";
    for (int i = 0; i < n; ++i) html += "<p><img src=\"cid:pic\"></p>\r\n";
    return Head("multipart/related") + "--B\r\nContent-Type: text/html\r\n\r\n" + html + "</body></html>\r\n" +
           "--B\r\nContent-Type: image/png; name=\"noise.png\"\r\nContent-Transfer-Encoding: base64\r\n"
           "Content-ID: <pic>\r\n\r\n" + Base64Lines(png) + "--B--\r\n";
}

std::string PartsMessage(int n) {
    std::string m = Head("multipart/mixed") + "--B\r\nContent-Type: text/plain\r\n\r\nMany attachments.\r\n";
    for (int i = 0; i < n; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        m += "--B\r\nContent-Type: text/plain; name=\"" + name + "\"\r\nContent-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\naGVsbG8=\r\n";
    }
    return m + "--B--\r\n";
}

std::string LinesMessage(int n) {
    std::string m = Head("multipart/mixed") + "--B\r\nContent-Type: text/html\r\n\r\n<html><body>";
    for (int i = 0; i < n; ++i) m += "line<br>\r\n";
    return m + "</body></html>\r\n--B--\r\n";
}


void Run(const std::string& label, const std::string& message) {
    const std::filesystem::path path = WriteBenchMessage("pictures", message);
    TfrmEmailView view;
    const auto t0 = std::chrono::steady_clock::now();
    view.LoadMessageFile(path.string());
    const auto t1 = std::chrono::steady_clock::now();
    view.grab();
    const auto t2 = std::chrono::steady_clock::now();
    auto* preview = view.findChild<RichTextView*>("wpEdPreview");
    // The whole document (a long one loads on from the event loop after the first screen).
    const double height = preview ? preview->Document()->size().height() : -1.0;
    std::printf("%-40s %7.2f MB  load %9.1f ms  first paint %8.1f ms  picture requests %d  document height %.0f px\n",
                label.c_str(), static_cast<double>(message.size()) / 1e6, Ms(t1 - t0), Ms(t2 - t1),
                preview ? preview->ImageRequestCount() : -1, height);
    std::fflush(stdout);
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenPlatform();
    QApplication app(argc, argv);
    std::printf("Message window load with many pictures or parts, offscreen\n");
    std::fflush(stdout);
    std::vector<std::pair<std::string, int>> cases;
    for (int i = 1; i + 1 < argc; i += 2) cases.emplace_back(argv[i], std::atoi(argv[i + 1]));
    if (cases.empty()) cases = {{"cid", 20000}, {"repeat", 50000}, {"parts", 100000}};
    for (const auto& [name, n] : cases) {
        if (name == "cid") {
            Run(std::to_string(n) + " parts, each referred to once", CidMessage(n, true));
        } else if (name == "cid-inline") {
            Run(std::to_string(n) + " parts, one paragraph of references", CidMessage(n, false));
        } else if (name == "repeat") {
            size_t bytes = 0;
            const std::string m = RepeatMessage(n, bytes);
            Run("a " + std::to_string(bytes / 1000) + " KB PNG referred to " + std::to_string(n) + " times", m);
        } else if (name == "lines") {
            Run(std::to_string(n) + " lines", LinesMessage(n));
        } else if (name == "parts") {
            Run(std::to_string(n) + " attachment parts", PartsMessage(n));
        }
    }
    return 0;
}
