/*
 * Tests how the message window finds and shows pictures: embedded ones named by cid: references,
 * remote ones fetched over http only after Load Images, and the link policy applied to clicks.
 * TEmailUtils chooses a decoder by the lower-cased file extension. The window answers each picture
 * request of the rich text control either from a matching MIME part, found depth first, or from
 * bytes its HttpFetcher brought back in the background. Messages are built as multipart/related
 * text, written to a folder and loaded. FinishBody completes the display, and
 * WaitForRemotePictures spins the event loop until fetching is done and the single failure box, if
 * any, is recorded by FakeUi.
 */
#include "viewer/pictures/emailutils.h"

#include "emailview_test_support.h"
#include "local_http_server.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"

#include <QApplication>
#include <QBuffer>
#include <QFrame>
#include <QImageWriter>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

// LeakSanitizer of clang 14 on glibc 2.36 crashes at exit once code in a dlopen'ed library
// with thread-local storage has run; libjpeg-turbo, which Qt's JPEG plugin loads, is one.
// The sanitizer build therefore leaves JPEG decoding out, unless libjpeg was preloaded
// (LD_PRELOAD makes its thread-local storage static, which the sanitizer handles).
#if defined(__SANITIZE_ADDRESS__)
#define CWM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CWM_ASAN 1
#endif
#endif

// Under the address sanitizer, JPEG is used only when LD_PRELOAD names a library containing
// "libjpeg". Otherwise the JPEG cases are skipped, or replaced by PNG.
bool JpegUsable() {
#ifdef CWM_ASAN
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::string(preload).find("libjpeg") != std::string::npos;
#else
    return true;
#endif
}

// A 1 x 1 white GIF: Qt can read GIF but not write it.
const QByteArray kGif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");

// Writes a red picture of the given size with Qt's writer. GIF, which Qt cannot write, returns the
// fixed GIF whatever size is asked. A writer failure is reported through EXPECT, but whatever
// bytes were written, possibly none, are still returned.
QByteArray Encode(const char* format, QSize size = {3, 2}) {
    if (qstrcmp(format, "gif") == 0)
        return kGif;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

}  // namespace

TEST(CreateGraphicForFile, ChoosesTheDecoderByTheLowerCasedExtension) {
    struct Case {
        const char* name;
        const char* format;  // nullptr: no graphic
    };
    // The extension is what follows the last dot, lower-cased, and must equal a row exactly. jpg
    // and jpeg both map to jpeg, and tif and tiff to tiff. A trailing dot, a query, or a "\" or
    // ":" after the last dot leaves no row.
    const Case cases[] = {
        {"photo.jpg", "jpeg"},
        {"PHOTO.JPEG", "jpeg"},
        {"anim.Gif", "gif"},
        {"c:\\pictures\\logo.bmp", "bmp"},
        {"logo.png", "png"},
        {"scan.tif", "tiff"},
        {"scan.TIFF", "tiff"},
        {"http://example.com/images/logo.png", "png"},
        {"archive.tar.png", "png"},
        {"", nullptr},
        {"noextension", nullptr},
        {"picture.svg", nullptr},
        {"picture.webp", nullptr},
        {"logo.png.", nullptr},
        {"http://example.com/logo.png?size=2", nullptr},  // the query belongs to the extension
        {"http://example.com/logo", nullptr},             // the extension is ".com/logo"
        {"dir.png\\file", nullptr},                       // a "\" after the last "."
        {"http://127.0.0.1:8080/pic", nullptr},           // a ":" after the last "."
        {"x.pngx", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GraphicFormatForFile gives the Qt format name, or an empty array exactly where
        // CreateGraphicForFile gives no graphic.
        EXPECT_EQ(TEmailUtils::GraphicFormatForFile(c.name), QByteArray(c.format ? c.format : ""));
        auto graphic = TEmailUtils::CreateGraphicForFile(c.name);
        if (!c.format) {
            EXPECT_EQ(graphic, nullptr);
            continue;
        }
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->Format(), QByteArray(c.format));
        // A newly created graphic holds no picture until it is loaded.
        EXPECT_TRUE(graphic->Empty());
    }
}

TEST(TGraphic, DecodesEveryFormatOfTheTableFromAStream) {
    for (const char* name : {"a.jpg", "a.gif", "a.bmp", "a.png", "a.tiff"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "a.jpg" && !JpegUsable()) continue;
        auto graphic = TEmailUtils::CreateGraphicForFile(name);
        ASSERT_NE(graphic, nullptr);
        // The graphic's own format picks the encoder, so each decoder is fed bytes of its own
        // format.
        const QByteArray bytes = Encode(graphic->Format().constData());
        mime::TMemoryStream stream(bytes.toStdString());
        graphic->LoadFromStream(stream);
        ASSERT_FALSE(graphic->Empty());
        // The GIF is the fixed 1 x 1 picture; every other format is written at Encode's default of
        // 3 x 2.
        const QSize expected = graphic->Format() == "gif" ? QSize(1, 1) : QSize(3, 2);
        EXPECT_EQ(graphic->Image().size(), expected);
    }
}

TEST(TGraphic, RefusesBytesThatAreNotItsFormat) {
    const QByteArray png = Encode("png");
    struct Case {
        const char* format;
        QByteArray bytes;
    };
    // Each decoder is paired with bytes it must refuse: another format, an HTML page, half a file,
    // nothing at all, and short byte strings that are no whole picture.
    const Case cases[] = {
        {"gif", png},  // a picture of another format is not guessed
        {"png", QByteArray("<html><body>404 Not Found</body></html>")},
        {"png", png.left(png.size() / 2)},
        {"jpeg", QByteArray()},
        {"tiff", QByteArray("II*\0garbage", 11)},
        {"bmp", QByteArray("BM\xff\xff\xff\x7f", 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TGraphic graphic(c.format);
        // A failed load throws EGraphicError and leaves the graphic empty rather than half filled.
        EXPECT_THROW(graphic.LoadFromBytes(c.bytes), EGraphicError);
        EXPECT_TRUE(graphic.Empty());
    }
}

// ---------------------------------------------------------------- the message window


struct ImagesTestAccess {
    // Gives the tests direct access to the window's FSiteList, the list that the allow checks for
    // links and images consult.
    static std::vector<std::string>& SiteList(TfrmEmailView& view) { return view.FSiteList; }
};

namespace {

// One picture part of a built message; an empty contentIdLine or fileName leaves the matching
// headers out.
struct InlinePart {
    std::string contentIdLine;  // the whole header line, "" for none
    std::string fileName;       // "" for none
    std::string contentType;
    QByteArray bytes;
};

// Base64 in lines of 76 characters, each ended by CRLF, as MIME bodies are written; 100 base64
// characters, for example, give a line of 76 and one of 24.
std::string Wrapped(const QByteArray& bytes) {
    const QByteArray b64 = bytes.toBase64();
    std::string out;
    for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76).toStdString() + "\r\n";
    return out;
}

// Builds a multipart/related message with boundary REL: the HTML part first, then one base64 part
// per picture, then the closing marker.
std::string RelatedMessage(const std::string& html, const std::vector<InlinePart>& parts = {}) {
    std::string m =
        "From: Sender <sender@example.com>\r\n"
        "To: reader@example.com\r\n"
        "Subject: Pictures\r\n"
        "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"REL\"\r\n\r\n"
        "--REL\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" +
        html + "\r\n";
    for (const auto& p : parts) {
        m += "--REL\r\nContent-Type: " + p.contentType;
        // The file name goes both into the name parameter of the content type and into an inline
        // Content-Disposition.
        if (!p.fileName.empty()) m += "; name=\"" + p.fileName + "\"";
        m += "\r\nContent-Transfer-Encoding: base64\r\n";
        if (!p.contentIdLine.empty()) m += p.contentIdLine + "\r\n";
        if (!p.fileName.empty()) m += "Content-Disposition: inline; filename=\"" + p.fileName + "\"\r\n";
        // The blank line ends the part's headers before its wrapped body.
        m += "\r\n" + Wrapped(p.bytes);
    }
    return m + "--REL--\r\n";
}

std::string Img(const std::string& src) { return "<p><img src=\"" + src + "\"></p>"; }

RichTextView* Preview(TfrmEmailView& view) { return FindIn<RichTextView>(view, "wpEdPreview"); }

// A window whose remote pictures are fetched by the real client, bypassing any proxy, so
// that the local test server answers.
std::unique_ptr<TfrmEmailView> ViewFetchingFromLoopback() {
    auto view = std::make_unique<TfrmEmailView>();
    CurlHttpOptions options;
    options.noProxy = true;
    view->SetHttpFetcher(std::make_unique<CurlFetcher>(options));
    return view;
}
QFrame* Banner(TfrmEmailView& view) { return FindIn<QFrame>(view, "pnlExternalImages"); }

// Runs the event loop until every remote picture has arrived or failed and the box of
// failures, if any, has been shown.
void WaitForRemotePictures(TfrmEmailView& view) {
    view.FinishBody();  // the pictures are asked for as the body is read
    while (view.RemotePicturesBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Asks the window for a picture the way the control would. The return value is the window's
// answer, and out receives the request with any picture or url the window set in it.
bool Answer(TfrmEmailView& view, const std::string& url, RichTextImageRequest* out = nullptr) {
    RichTextImageRequest request(url);
    const bool ok = view.wpEdPreviewRequestHTTPImage(request);
    if (out) *out = request;
    return ok;
}

// Opener that records each url instead of opening it, and always reports success.
class RecordingLauncher : public viewer::Opener {
public:
    explicit RecordingLauncher(std::vector<std::string>& opened) : opened_(opened) {}
    bool Open(const std::string& url) override {
        opened_.push_back(url);
        return true;
    }

private:
    std::vector<std::string>& opened_;
};

}  // namespace

TEST(EmbeddedPictures, CidReferencesAreAnsweredFromTheMatchingPartDecodedByItsName) {
    FakeUi ui;
    const QByteArray png = Encode("png", {4, 3});
    const std::vector<InlinePart> parts = {
        {"Content-ID: <pic1@example>", "a.png", "image/png", png},
        JpegUsable() ? InlinePart{"Content-ID: <Photo@Example>", "b.JPEG", "image/jpeg", Encode("jpeg", {5, 5})}
                     : InlinePart{"Content-ID: <Photo@Example>", "b.PNG", "image/png", Encode("png", {5, 5})},
        {"Content-ID: <bitmap>", "c.bmp", "image/bmp", Encode("bmp", {2, 2})},
        {"Content-ID: <anim>", "d.gif", "image/gif", kGif},
        {"Content-ID: <scan>", "e.tif", "image/tiff", Encode("tiff", {6, 1})},
        {"Content-ID: <noname>", "", "image/png", png},         // the control decodes by content
        {"Content-ID: <vector>", "f.svg", "image/png", png},    // no row: handed to the control
        {"Content-ID: <liar>", "g.jpeg", "image/png", png},     // the JPEG class refuses PNG bytes
        {"Content-ID: <broken>", "h.png", "image/png", QByteArray("not a picture at all")},
        {"Content-ID:<tight>", "i.png", "image/png", png},      // no blank after the colon: found
        {"Content-ID:  <loose>", "j.png", "image/png", png},    // two blanks: found
        {"Content-ID: <a:b>", "k.png", "image/png", png},
        {"content-id: bare ", "l.png", "image/png", png},      // no angle brackets: the value
    };
    // One reference per part, plus cid:nowhere, which no part carries. The text after the pictures
    // shows whether a bad picture stopped the document.
    const std::string html =
        "<html><body>" + Img("cid:pic1@example") + Img("CID:photo@example") + Img("cid:bitmap") +
        Img("cid:anim") + Img("cid:scan") + Img("cid:noname") + Img("cid:vector") + Img("cid:liar") +
        Img("cid:broken") + Img("cid:tight") + Img("cid:loose") + Img("cid:a:b") + Img("cid:bare") + Img("cid:nowhere") +
        "<p>after the pictures</p></body></html>";
    MessageFolder folder;
    auto view = LoadedView(folder, RelatedMessage(html, parts));
    // Completes the display, so the control has asked for every reference before the checks run.
    view->FinishBody();

    struct Case {
        const char* reference;
        bool ok;
        QSize size;  // of the picture; empty: none
    };
    // Matching ignores case in both the scheme and the identifier, so CID:photo@example finds
    // Photo@Example. A picture that fails to decode, or a reference with no part, answers false
    // with no picture.
    const Case cases[] = {
        {"cid:pic1@example", true, {4, 3}},  {"CID:photo@example", true, {5, 5}},
        {"cid:bitmap", true, {2, 2}},         {"cid:anim", true, {1, 1}},
        {"cid:scan", true, {6, 1}},           {"cid:noname", true, {4, 3}},
        {"cid:vector", true, {4, 3}},         {"cid:liar", false, {}},
        {"cid:broken", false, {}},            {"cid:tight", true, {4, 3}},
        {"cid:loose", true, {4, 3}},          {"cid:a:b", false, {}},
        {"cid:bare", true, {4, 3}},           {"cid:nowhere", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // Placeholder that Answer overwrites with the window's own request.
        RichTextImageRequest request("");
        EXPECT_EQ(Answer(*view, c.reference, &request), c.ok);
        EXPECT_EQ(request.HasPicture(), !c.size.isEmpty());
        if (!c.size.isEmpty()) {
            EXPECT_EQ(request.Picture().size(), c.size);
        }
        // what the document shows after its own load
        const QImage shown = Preview(*view)->PictureFor(c.reference);
        // A null image counts as no picture and is compared as an empty size.
        EXPECT_EQ(shown.isNull() ? QSize() : shown.size(), c.size);
    }
    // The broken picture stopped nothing: the text after it is there, and no box was shown.
    EXPECT_NE(Preview(*view)->PlainText().find("after the pictures"), std::string::npos);
    // Failed embedded pictures fail silently. With no remote reference, no banner appears either.
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    EXPECT_TRUE(Banner(*view)->isHidden());
}

TEST(EmbeddedPictures, PartIsFoundDepthFirstAndDecodedUnderTheNameOfItsHeaders) {
    FakeUi ui;
    // The same Content-ID sits on a part nested in the related part, at 7 x 7, and on a later part
    // of the outer mixed message, at 9 x 9.
    const std::string message =
        "From: a@example.com\r\nTo: b@example.com\r\nSubject: nested\r\n"
        "Content-Type: multipart/mixed; boundary=\"OUT\"\r\n\r\n"
        "--OUT\r\nContent-Type: multipart/related; boundary=\"IN\"\r\n\r\n"
        "--IN\r\nContent-Type: text/html\r\n\r\n<html><body>" + Img("cid:same") + "</body></html>\r\n"
        "--IN\r\nContent-Type: image/png; name=\"deep.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <same>\r\n\r\n" + Wrapped(Encode("png", {7, 7})) +
        "--IN--\r\n"
        "--OUT\r\nContent-Type: image/png; name=\"later.png\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-ID: <same>\r\n\r\n" + Wrapped(Encode("png", {9, 9})) +
        "--OUT--\r\n";
    MessageFolder folder;
    auto view = LoadedView(folder, message);
    mime::TMimePart& root = view->Message()->MessagePart();
    // Looked up in upper case with brackets, so the identifier is compared regardless of case.
    mime::TMimePart* found = view->FindPartByContentId(root, "<SAME>");
    ASSERT_NE(found, nullptr);
    // PartAt(0) is the related part; its PartAt(1) follows the HTML at 0. Searched depth first, it
    // wins over the later outer part.
    EXPECT_EQ(found, root.PartAt(0)->PartAt(1));  // the nested one comes first
    EXPECT_EQ(view->FindPartByContentId(*found, "<same>"), nullptr);  // the part itself is never tested
    // Compared on the identifier, as a reference without angle brackets names it too.
    EXPECT_EQ(view->FindPartByContentId(root, "same"), found);
    EXPECT_EQ(view->FindPartByContentId(root, "<>"), nullptr);

    // A name written into the part by someone else is replaced by its headers' name again,
    // so the picture is still decoded as PNG.
    found->SetFileName("renamed.gif");
    RichTextImageRequest request("");
    EXPECT_TRUE(Answer(*view, "cid:same", &request));
    // The name is restored from the headers, the picture is the nested 7 x 7 one, and an embedded
    // answer sets no picture url.
    EXPECT_EQ(found->FileName(), "deep.png");
    EXPECT_EQ(request.Picture().size(), QSize(7, 7));
    EXPECT_EQ(request.PictureUrl(), "");
}

TEST(EmbeddedPictures, RepeatedReferencesShareOneAnswerPerLoadAndANewLoadDecodesAnew) {
    FakeUi ui;
    const std::string html = "<html><body>" + Img("cid:pic") + Img("CID:pic") + Img("cid:pic") + Img("cid:bad") +
                             Img("cid:bad") + "</body></html>";
    MessageFolder folder;
    auto view = LoadedView(folder, RelatedMessage(html, {{"Content-ID: <pic>", "a.png", "image/png", Encode("png", {4, 3})},
                                                        {"Content-ID: <bad>", "b.png", "image/png", QByteArray("junk")}}));
    view->FinishBody();
    // Each of the five references makes its own request of the control, even where the answer is
    // shared.
    EXPECT_EQ(Preview(*view)->ImageRequestCount(), 5);
    EXPECT_EQ(Preview(*view)->PictureFor("cid:pic").size(), QSize(4, 3));
    EXPECT_EQ(Preview(*view)->PictureFor("CID:pic").size(), QSize(4, 3));
    EXPECT_TRUE(Preview(*view)->PictureFor("cid:bad").isNull());

    // The part changes under the window: a request outside a load, and every reference of
    // the next load, decode it again.
    mime::TMimePart* part = view->FindPartByContentId(view->Message()->MessagePart(), "<pic>");
    ASSERT_NE(part, nullptr);
    // Replaces the part's base64 body with a 6 x 6 picture; an answer kept from before would still
    // give 4 x 3.
    part->PartBody().SetText(Wrapped(Encode("png", {6, 6})));
    RichTextImageRequest request("");
    EXPECT_TRUE(Answer(*view, "cid:pic", &request));
    EXPECT_EQ(request.Picture().size(), QSize(6, 6));
    // Load Images starts a new load of the document, so every reference decodes the changed part
    // again.
    view->lnkLoadImagesClick();
    view->FinishBody();
    EXPECT_EQ(Preview(*view)->PictureFor("cid:pic").size(), QSize(6, 6));
    EXPECT_EQ(Preview(*view)->PictureFor("CID:pic").size(), QSize(6, 6));
    EXPECT_TRUE(Preview(*view)->PictureFor("cid:bad").isNull());
    // The junk part fails again in the new load and outside it.
    EXPECT_FALSE(Answer(*view, "cid:bad"));
}

TEST(EmbeddedPictures, ANewMessageInTheSameWindowIsSearchedAfresh) {
    FakeUi ui;
    MessageFolder folder;
    auto view = std::make_unique<TfrmEmailView>();
    const std::string html = "<html><body>" + Img("cid:pic") + "</body></html>";
    view->LoadMessageFile(folder.Write("a.cwm", RelatedMessage(html, {{"Content-ID: <pic>", "a.png", "image/png",
                                                                       Encode("png", {2, 2})}})));
    view->FinishBody();
    EXPECT_EQ(Preview(*view)->PictureFor("cid:pic").size(), QSize(2, 2));
    // The second message puts another part first, so its pic part is the third part and must be
    // searched for anew, not remembered from the first message.
    view->LoadMessageFile(folder.Write("b.cwm", RelatedMessage(html, {{"Content-ID: <other>", "o.png", "image/png",
                                                                       Encode("png", {3, 3})},
                                                                      {"Content-ID: <pic>", "b.png", "image/png",
                                                                       Encode("png", {5, 5})}})));
    view->FinishBody();
    EXPECT_EQ(Preview(*view)->PictureFor("cid:pic").size(), QSize(5, 5));
    EXPECT_EQ(view->FindPartByContentId(view->Message()->MessagePart(), "<pic>"),
              view->Message()->MessagePart().PartAt(2));
}

TEST(RemotePictures, AreFetchedInTheBackgroundOnlyAfterLoadImagesAndOncePerAddress) {
    FakeUi ui;
    LocalHttpServer server;
    const QByteArray png = Encode("png", {8, 4});
    // Nothing is answered until released: "Load Images" must return all the same.
    auto held = [](LocalHttpServer::Answer answer) {
        answer.held = true;
        return answer;
    };
    server.Serve("/good.png", held({200, "image/png", png.toStdString()}));
    server.Serve("/page.png", held({200, "text/html", "<html><body>Not here</body></html>"}));
    server.Serve("/q.png?size=2", held({200, "image/png", png.toStdString()}));
    server.Serve("/r?u=http://example.com/x.png", held({200, "image/png", png.toStdString()}));
    server.Serve("/empty.png", held({200, "image/png", ""}));
    server.Serve("/junk", held({200, "image/png", "no picture, no known name"}));
    // Nothing listens on UnusedPort, so this address is refused.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/gone.png";
    // Both carry "http:" in a parameter; neither may reach the server.
    const std::string secureCarrier = "https" + server.Url("/good.png?u=http://example.com/x.png").substr(4);
    const std::string schemeless = server.Url("/good.png?u=http://example.com/x.png").substr(7);
    std::string html = "<html><body>";
    // Fifty references to one address check that each address is fetched once.
    for (int i = 0; i < 50; ++i) html += Img(server.Url("/good.png"));
    html += Img(server.Url("/missing.png")) + Img(server.Url("/page.png")) + Img(refused) +
            Img(server.Url("/q.png?size=2")) + Img(server.Url("/r?u=http://example.com/x.png")) +
            Img(server.Url("/empty.png")) + Img(server.Url("/junk")) + Img("HTTPS://127.0.0.1/secure.png") +
            Img("images/relative.png") + Img(secureCarrier) + Img(schemeless) + Img(server.Url("/missing.png")) +
            "<p>after the pictures</p></body></html>";
    MessageFolder folder;
    auto view = ViewFetchingFromLoopback();
    view->LoadMessageFile(folder.Write("m.cwm", RelatedMessage(html)));
    view->FinishBody();

    // Held back: nothing fetched, no picture, the banner with its caption.
    EXPECT_EQ(server.TotalRequests(), 0);
    EXPECT_FALSE(Banner(*view)->isHidden());
    EXPECT_EQ(FindIn<QLabel>(*view, "lblExternalImages")->text().toStdString(),
              " This message contains external images which were not loaded for safety and performance reasons.");
    EXPECT_TRUE(Preview(*view)->PictureFor(server.Url("/good.png")).isNull());
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    // Before Load Images, a remote reference answers false.
    EXPECT_FALSE(Answer(*view, server.Url("/good.png")));

    view->lnkLoadImagesClick();
    view->FinishBody();
    EXPECT_TRUE(Banner(*view)->isHidden());
    EXPECT_TRUE(view->RemotePicturesBusy());
    // Every address is on its way at once; the body is all there, the pictures are not.
    while (server.TotalRequests() < 7) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The wait above counts the seven distinct server paths: good, missing, page, q, r, empty and
    // junk. The second missing reference shares the first one's fetch.
    EXPECT_NE(Preview(*view)->PlainText().find("after the pictures"), std::string::npos);
    EXPECT_TRUE(Preview(*view)->PictureFor(server.Url("/good.png")).isNull());
    EXPECT_TRUE(ui.dialogs.boxes.empty());

    server.Release();
    WaitForRemotePictures(*view);
    EXPECT_EQ(server.Requests("/good.png"), 1);  // referred to 50 times, fetched once
    EXPECT_EQ(server.Requests("/missing.png"), 1);
    EXPECT_EQ(server.Requests("/q.png?size=2"), 1);
    EXPECT_EQ(server.Requests("/r?u=http://example.com/x.png"), 1);
    EXPECT_EQ(server.TotalRequests(), 7);  // never the https or the relative reference
    EXPECT_EQ(server.Connections(), 7);

    EXPECT_EQ(Preview(*view)->PictureFor(server.Url("/good.png")).size(), QSize(8, 4));
    // No row for ".png?size=2": the control gets the bytes under the URL and decodes them.
    EXPECT_EQ(Preview(*view)->PictureFor(server.Url("/q.png?size=2")).size(), QSize(8, 4));
    EXPECT_EQ(Preview(*view)->PictureFor(server.Url("/r?u=http://example.com/x.png")).size(), QSize(8, 4));
    // An HTML page served as a picture, an empty body and undecodable bytes all give no picture.
    EXPECT_TRUE(Preview(*view)->PictureFor(server.Url("/page.png")).isNull());
    EXPECT_TRUE(Preview(*view)->PictureFor(server.Url("/empty.png")).isNull());
    EXPECT_TRUE(Preview(*view)->PictureFor(server.Url("/junk")).isNull());

    // One box for the whole load, the failed addresses in document order. An empty answer
    // and bytes that no decoder takes under their name fail silently.
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    // The list holds missing, page, refused and schemeless in document order. The repeated missing
    // reference adds no line, and empty, junk and the non-http references are left out.
    EXPECT_EQ(ui.dialogs.boxes[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(ui.dialogs.boxes[0].text, "Unable to load 4 images:\n" + server.Url("/missing.png") + "\n" +
                                            server.Url("/page.png") + "\n" + refused + "\n" +
                                            schemeless);  // remote, but refused by the fetcher

    // After the click every remote reference answers Ok, from what arrived, without
    // fetching again; the others never do.
    ui.dialogs.boxes.clear();
    RichTextImageRequest request("");
    EXPECT_TRUE(Answer(*view, server.Url("/good.png"), &request));
    EXPECT_EQ(request.Picture().size(), QSize(8, 4));
    EXPECT_EQ(request.PictureUrl(), server.Url("/good.png"));
    // Remote references that failed or came back empty still answer true after the click.
    EXPECT_TRUE(Answer(*view, server.Url("/missing.png")));
    EXPECT_TRUE(Answer(*view, server.Url("/empty.png")));
    // Non-http references answer false even after the click, including an https address that
    // carries an http address in its query.
    EXPECT_FALSE(Answer(*view, "https://127.0.0.1/secure.png"));
    EXPECT_FALSE(Answer(*view, "ftp://127.0.0.1/x.png"));
    EXPECT_FALSE(Answer(*view, secureCarrier));
    EXPECT_FALSE(view->RemotePicturesBusy());
    EXPECT_EQ(server.TotalRequests(), 7);
    EXPECT_TRUE(Banner(*view)->isHidden());  // does not come back
}

TEST(RemotePictures, OneBoxListsTheFirstTenFailedAddressesAndCountsTheRest) {
    struct Case {
        int failing;
        std::string text;
    };
    const auto address = [](int i) { return "http://offline.example/" + std::to_string(i) + ".png"; };
    std::string firstTen;
    for (int i = 0; i < 10; ++i) firstTen += "\n" + address(i);
    // One failure gives a single line naming it. Two to ten failures are listed in full. Past ten,
    // the first ten are listed and the rest are counted, for example 33 - 10 = 23 more.
    const Case cases[] = {
        {1, "Unable to load image " + address(0)},
        {2, "Unable to load 2 images:\n" + address(0) + "\n" + address(1)},
        {10, "Unable to load 10 images:" + firstTen},
        {33, "Unable to load 33 images:" + firstTen + "\nand 23 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeUi ui;
        std::string html = "<html><body>";
        // Each address is referred to twice, yet fetches must equal the number of distinct
        // addresses.
        for (int i = 0; i < c.failing; ++i) html += Img(address(i)) + Img(address(i));
        MessageFolder folder;
        auto view = LoadedView(folder, RelatedMessage(html + "</body></html>"));
        int fetches = 0;
        view->SetHttpFetcher(std::make_unique<FunctionFetcher>([&](const std::string&) -> std::string {
            ++fetches;
            throw EHttpError("no network");
        }));
        view->lnkLoadImagesClick();
        EXPECT_TRUE(ui.dialogs.boxes.empty());  // nothing is answered inside the click
        WaitForRemotePictures(*view);
        EXPECT_EQ(fetches, c.failing);
        ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
        EXPECT_EQ(ui.dialogs.boxes[0].text, c.text);
    }
}

// A page can refer to addresses of megabytes: the box lists each cut after 200 characters
// (not bytes, never inside one) with "…".
TEST(RemotePictures, TheBoxCutsLongAddresses) {
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string exact = "http://offline.example/" + std::string(200 - 23, 'b');
    const std::string addresses[] = {"http://offline.example/" + std::string(5000, 'a') + ".png",
                                     "http://offline.example/" + std::string(5000, '\xE9') + ".png", exact};
    FakeUi ui;
    std::string html = "<html><body>";
    for (const std::string& a : addresses) html += Img(a);
    MessageFolder folder;
    auto view = LoadedView(folder, RelatedMessage(html + "</body></html>"));
    std::vector<std::string> fetched;  // as the document names them
    view->SetHttpFetcher(std::make_unique<FunctionFetcher>([&](const std::string& url) -> std::string {
        fetched.push_back(url);
        throw EHttpError("no network");
    }));
    view->lnkLoadImagesClick();
    WaitForRemotePictures(*view);
    ASSERT_EQ(fetched.size(), 3u);
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    std::vector<std::string> lines;
    std::istringstream text(ui.dialogs.boxes[0].text);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // A heading line and one line per address.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Unable to load 3 images:");
    EXPECT_EQ(lines[3], exact);
    for (int i = 0; i < 2; ++i) {
        const std::string& line = lines[i + 1];
        ASSERT_GT(line.size(), ellipsis.size());
        EXPECT_EQ(line.substr(line.size() - ellipsis.size()), ellipsis);
        // The shown part must be a prefix of the fetched address. Counting bytes that are not
        // UTF-8 continuation bytes (top bits 10) counts characters, and exactly 200 must be shown.
        // The byte right after the cut must start a character.
        const std::string shown = line.substr(0, line.size() - ellipsis.size());
        EXPECT_EQ(fetched[i].compare(0, shown.size(), shown), 0);
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](char c) { return (c & 0xC0) != 0x80; }), 200);
        EXPECT_NE(fetched[i][shown.size()] & 0xC0, 0x80);  // cut between characters
    }
}

// What is still on its way when the user loads another message or closes the window is
// dropped: the connections are closed, and nothing shows afterwards.
TEST(RemotePictures, AnotherMessageOrClosingTheWindowCancelsWhatIsStillBeingFetched) {
    const struct {
        const char* what;
        std::function<void(TfrmEmailView&, MessageFolder&)> meanwhile;
    } cases[] = {
        {"another message",
         [](TfrmEmailView& view, MessageFolder& folder) {
             // Loads a message without pictures over the one still fetching.
             view.LoadMessageFile(folder.Write("other.cwm", RelatedMessage("<html><body>other</body></html>")));
         }},
        {"Load Images again", [](TfrmEmailView& view, MessageFolder&) { view.lnkLoadImagesClick(); }},
        {"Close", [](TfrmEmailView& view, MessageFolder&) { FindIn<QToolButton>(view, "BtnClose")->click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUi ui;
        LocalHttpServer server;
        LocalHttpServer::Answer held(200, "image/png", Encode("png").toStdString());
        held.held = true;
        server.Serve("/a.png", held);
        server.Serve("/b.png", held);
        MessageFolder folder;
        const std::string path = folder.Write(
            "m.cwm", RelatedMessage("<html><body>" + Img(server.Url("/a.png")) + Img(server.Url("/b.png")) +
                                    Img("http://127.0.0.1:" + std::to_string(LocalHttpServer::UnusedPort()) + "/x.png") +
                                    "</body></html>"));
        auto view = ViewFetchingFromLoopback();
        // Through the window's own event loop: "Load Images", and once both fetches are on
        // the wire, the user's next step; the window must answer it.
        QTimer poll;
        // Polls every 5 ms until both held requests have reached the server, then runs the user's
        // step once.
        poll.callOnTimeout([&] {
            if (server.TotalRequests() < 2) return;
            poll.stop();
            c.meanwhile(*view, folder);
            EXPECT_TRUE(server.WaitForHangUps(2));  // at once, not when the window ends
            // done ends the window's run with mrCancel unless the step already closed it.
            if (view->isVisible()) view->done(TfrmEmailView::mrCancel);
        });
        // A zero-delay timer fires once ViewMessageFile is running its event loop, so the click
        // happens inside the window, as a user's would.
        QTimer::singleShot(0, view.get(), [&] {
            view->lnkLoadImagesClick();
            poll.start(5);
        });
        // ViewMessageFile runs its own event loop and returns only after the window has closed.
        EXPECT_FALSE(view->ViewMessageFile(path));
        EXPECT_FALSE(view->RemotePicturesBusy());  // closing dropped the rest
        server.Release();
        // Twenty short turns of the loop after Release give any answer that survived the cancel
        // time to arrive.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(view->RemotePicturesBusy());
        EXPECT_TRUE(ui.dialogs.boxes.empty());  // not even for the refused address
        EXPECT_TRUE(Preview(*view)->PictureFor(server.Url("/a.png")).isNull());
    }
}

TEST(RemotePictures, HttpsOnlyDocumentShowsNoBanner) {
    FakeUi ui;
    MessageFolder folder;
    // Only https and data: references, so nothing can be fetched over http; an http address inside
    // a query parameter does not count.
    auto view = LoadedView(folder, RelatedMessage("<html><body>" + Img("https://example.com/a.png") +
                                                  Img("https://example.com/r?u=http://example.com/a.png") +
                                                  Img("data:image/png;base64,AAAA") + "</body></html>"));
    EXPECT_TRUE(Banner(*view)->isHidden());
    EXPECT_TRUE(ui.dialogs.boxes.empty());
}

TEST(RemotePictures, ATextBodyThatReadsAsHtmlAsksForItsPicturesWhileItLoads) {
    // No body tag: the page "Text" is shown, but the control reads the text as HTML and
    // asks for its pictures during the load, so the banner is there for "Load Images".
    FakeUi ui;
    MessageFolder folder;
    auto view = LoadedView(folder, "Content-Type: text/plain\r\n\r\n<html><p>see <img src=\"http://127.0.0.1:1/a.png\">"
                                   "</p></html>\r\n");
    view->FinishBody();
    // The page shown is "Text", yet the control asked for the picture once while loading.
    EXPECT_EQ(view->ActivePage(), "Text");
    EXPECT_FALSE(Banner(*view)->isHidden());
    EXPECT_EQ(Preview(*view)->ImageRequestCount(), 1);
}

TEST(LinkPolicy, NothingIsBlockedAndOnlySiteListEntriesAllow) {
    TfrmEmailView view;
    // The policy reads DISALLOW, yet neither blocking check blocks anything; allowing depends on
    // the site list alone.
    EXPECT_EQ(EmailViewTestAccess::LinkPolicy(view), "DISALLOW");
    const std::string url = "http://www.Example.com/pic.png";
    EXPECT_FALSE(view.IsImageBlocked(url));
    EXPECT_FALSE(view.IsLinkBlocked(url));
    EXPECT_FALSE(view.IsImageAllowed(url));
    EXPECT_FALSE(view.IsLinkAllowed(url));

    auto& sites = ImagesTestAccess::SiteList(view);
    sites = {"", "other.org"};  // an empty entry never matches
    EXPECT_FALSE(view.IsImageAllowed(url));
    EXPECT_FALSE(view.IsLinkAllowed(url));
    sites.push_back("EXAMPLE.COM");
    EXPECT_TRUE(view.IsImageAllowed(url));
    EXPECT_TRUE(view.IsLinkAllowed(url));
}

TEST(LinkPolicy, ClickOnALinkDoesNothingUnlessItsSiteIsListed) {
    FakeUi ui;
    MessageFolder folder;
    auto view = LoadedView(folder, RelatedMessage("<html><body><a href=\"http://example.com/\">x</a></body></html>"));
    std::vector<std::string> opened;
    view->SetUrlLauncher(std::make_unique<RecordingLauncher>(opened));
    for (const char* url : {"http://example.com/", "https://example.com/", "mailto:a@example.com",
                            "file:///etc/passwd", "javascript:alert(1)"})
        view->wpEdPreviewHyperLinkEvent(url);
    // Nothing opens before the site is listed, whatever the scheme, and no box is shown either.
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(ui.dialogs.boxes.empty());

    ImagesTestAccess::SiteList(*view).push_back("example.com");
    view->wpEdPreviewHyperLinkEvent("http://example.com/");
    // Once example.com is listed, only the listed http link is opened.
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.com/"});
}

TEST(LoadImages, ClearsTheDocumentAndDisplaysTheBodyAgainWithEmbeddedPicturesDecodedAnew) {
    FakeUi ui;
    MessageFolder folder;
    auto view = LoadedView(folder, RelatedMessage("<html><body>" + Img("cid:p") + Img("http://127.0.0.1:1/x.png") +
                                                      "</body></html>",
                                                  {{"Content-ID: <p>", "p.png", "image/png", Encode("png")}}));
    // Every remote fetch fails, so the http picture ends in the one failure box.
    view->SetHttpFetcher(
        std::make_unique<FunctionFetcher>([](const std::string&) -> std::string { throw EHttpError("offline"); }));
    view->FinishBody();
    const int before = Preview(*view)->ImageRequestCount();
    // Two requests in the first document: the cid picture and the http one.
    EXPECT_EQ(before, 2);
    view->lnkLoadImagesClick();
    WaitForRemotePictures(*view);
    // Running LoadImages again must succeed, and it builds a fresh document, so the count is two
    // again rather than adding up.
    EXPECT_TRUE(EmailViewTestAccess::LoadImages(*view));
    EXPECT_EQ(Preview(*view)->ImageRequestCount(), 2);  // a fresh document asked for both again
    EXPECT_EQ(Preview(*view)->PictureFor("cid:p").size(), QSize(3, 2));
    // A single box after both loads, naming the one failed address.
    ASSERT_EQ(ui.dialogs.boxes.size(), 1u);
    EXPECT_EQ(ui.dialogs.boxes[0].text, "Unable to load image http://127.0.0.1:1/x.png");
}

TEST(EmbeddedPictures, WelcomeExampleShowsItsBadge) {
    FakeUi ui;
    TfrmEmailView view;
    // The path is built by string concatenation with the source directory given at build time.
    view.LoadMessageFile(CWM_SOURCE_DIR "/examples/welcome.cwm");
    view.FinishBody();
    const QImage badge = Preview(view)->PictureFor("cid:badge@caseway.example");
    EXPECT_FALSE(badge.isNull());
    EXPECT_GT(badge.width(), 1);
    EXPECT_TRUE(Banner(view)->isHidden());
    EXPECT_TRUE(ui.dialogs.boxes.empty());
}

namespace {

// Pixels of a colour in an image, nearly exact (the pictures are drawn unscaled).
int CountColour(const QImage& image, QColor colour) {
    // Each channel must lie within 40 of the wanted colour; a matching pixel adds one, since the
    // bool converts to 1.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
                 std::abs(c.blue() - colour.blue()) < 40;
        }
    return n;
}

// Solid-colour PNG of the given size, so the colour counted on screen measures the area the
// picture covers.
QByteArray Picture(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

TEST(LoadImages, PicturesAreDrawnAtTheirSizeBeforeAndAfterLoadImagesAndWhenTheyArrive) {
    FakeUi ui;
    LocalHttpServer server;
    LocalHttpServer::Answer blue(200, "image/png", Picture(Qt::blue, {40, 30}).toStdString());
    blue.held = true;
    server.Serve("/blue.png", blue);
    MessageFolder folder;
    auto view = ViewFetchingFromLoopback();
    view->LoadMessageFile(folder.Write(
        "m.cwm", RelatedMessage("<html><body><p><img src=\"cid:red\"> and <img src=\"" + server.Url("/blue.png") +
                                    "\"></p><p><img src=\"" + server.Url("/blue.png") + "\"></p>" + Img("cid:green") +
                                    "<p>after the pictures</p></body></html>",
                                {{"Content-ID: <red>", "red.png", "image/png", Picture(Qt::red, {40, 30})},
                                 {"Content-ID: <green>", "green.png", "image/png", Picture(Qt::green, {40, 30})}})));
    view->show();
    view->FinishBody();
    QApplication::processEvents();
    // 40 x 30 = 1200 pixels per picture; the checks want more than 90% of that, leaving room for
    // edges that are cut or blended.
    const int whole = 40 * 30;

    QImage shot = view->grab().toImage();
    EXPECT_GT(CountColour(shot, Qt::red), whole * 9 / 10);
    // No blue before the click, since remote pictures are held back.
    EXPECT_EQ(CountColour(shot, Qt::blue), 0);  // held back

    // The document is shown and laid out while the picture is on its way; when it comes,
    // the layout makes room for it.
    view->lnkLoadImagesClick();
    view->FinishBody();
    QApplication::processEvents();
    shot = view->grab().toImage();
    EXPECT_GT(CountColour(shot, Qt::red), whole * 9 / 10);
    // Still no blue while the held answer is on its way.
    EXPECT_EQ(CountColour(shot, Qt::blue), 0);
    server.Release();
    WaitForRemotePictures(*view);
    QApplication::processEvents();
    shot = view->grab().toImage();
    // Twice blue (one address, fetched once), each in room of its own: the second, alone
    // in its paragraph, would otherwise lie under the green picture below it.
    EXPECT_EQ(server.Requests("/blue.png"), 1);
    EXPECT_GT(CountColour(shot, Qt::red), whole * 9 / 10);
    EXPECT_GT(CountColour(shot, Qt::green), whole * 9 / 10);
    // Between 2160 and 2640 blue pixels, that is two whole pictures, neither missing nor
    // overlapping.
    EXPECT_GT(CountColour(shot, Qt::blue), 2 * whole * 9 / 10);
    EXPECT_LT(CountColour(shot, Qt::blue), 2 * whole * 11 / 10);
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    view->hide();
}

TEST(LoadImages, PicturesAtTheEndOfALongBodyAreDrawnAtTheirSizeAfterLoadImages) {
    FakeUi ui;
    LocalHttpServer server;
    server.Serve("/blue.png", {200, "image/png", Picture(Qt::blue, {40, 30}).toStdString()});
    std::string filler;
    // 6000 paragraphs make the body long enough that loading takes many turns of the loop and the
    // pictures lie far below the first screen.
    for (int i = 0; i < 6000; ++i) filler += "<p>paragraph " + std::to_string(i) + " before the pictures</p>\r\n";
    MessageFolder folder;
    auto view = ViewFetchingFromLoopback();
    view->LoadMessageFile(folder.Write(
        "m.cwm", RelatedMessage("<html><body>" + filler + Img("cid:red") + Img(server.Url("/blue.png")) +
                                    "<p>the end</p></body></html>",
                                {{"Content-ID: <red>", "red.png", "image/png", Picture(Qt::red, {40, 30})}})));
    view->show();
    while (view->BodyLoading()) QApplication::processEvents();
    EXPECT_FALSE(Banner(*view)->isHidden());
    EXPECT_EQ(server.TotalRequests(), 0);

    view->lnkLoadImagesClick();
    while (view->BodyLoading()) QApplication::processEvents();
    WaitForRemotePictures(*view);
    EXPECT_EQ(server.Requests("/blue.png"), 1);
    RichTextView* preview = Preview(*view);
    // Scrolls to the bottom three times with events in between, since the maximum can still grow
    // as layout goes on.
    for (int i = 0; i < 3; ++i) {
        preview->verticalScrollBar()->setValue(preview->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    const QImage shot = view->grab().toImage();
    const int whole = 40 * 30;
    EXPECT_GT(CountColour(shot, Qt::red), whole * 9 / 10);
    // Both pictures at the end are drawn at full size after scrolling, the remote one fetched
    // once.
    EXPECT_GT(CountColour(shot, Qt::blue), whole * 9 / 10);
    EXPECT_TRUE(ui.dialogs.boxes.empty());
    view->hide();
}
