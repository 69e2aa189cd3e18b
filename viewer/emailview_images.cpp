// Embedded and remote pictures of the message body, and links.
#include "viewer/emailview.h"

#include "mime/headertext.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "mime/partwalk.h"
#include "mime/stream.h"
#include "viewer/common/dialogs.h"
#include "viewer/pictures/emailutils.h"
#include "viewer/common/parsertools.h"

#include <QDesktopServices>
#include <QFrame>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

bool SiteListMatches(const std::vector<std::string>& siteList, const std::string& url) {
    const std::string upperUrl = mime::UpperCaseAscii(url);
    for (const std::string& entry : siteList)
        if (!entry.empty() && upperUrl.find(mime::UpperCaseAscii(entry)) != std::string::npos) return true;
    return false;
}

// Hands an allowed link to the desktop, which opens it with its default program.
class DesktopUrlLauncher : public viewer::Opener {
public:
    bool Open(const std::string& url) override {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    }
};

constexpr std::string_view kContentIdName = "Content-ID:";

// What a Content-ID value or a reference is compared on: the identifier between its angle
// brackets, whatever the blanks around them (the whole value, trimmed, when it has none),
// ignoring letter case.
std::string ContentIdKey(std::string_view value) { return mime::UpperCaseAscii(mime::AngleBracketText(value)); }

// Answers a "cid:" reference with the picture decoded from the part, made by the graphic
// class of the part's file name or, without one, by the control under that name.
bool AnswerFromPart(mime::TMimePart& P, RichTextImageRequest& TextObject) {
    // A damaged picture in the message must not stop the rest of the body from loading:
    // the reference simply gets no picture.
    try {
        mime::TMemoryStream S;
        P.UnpackBody();
        S.CopyFrom(P.DecodedLines(), 0);
        bool Ok = false;
        if (auto G = TEmailUtils::CreateGraphicForFile(P.FileName())) {
            S.SetPosition(0);
            G->LoadFromStream(S);
            Ok = TextObject.SetPicture(G->Image());
        } else {
            Ok = TextObject.LoadPicture(S.Data(), P.FileName());
        }
        if (TextObject.HasPicture()) TextObject.SetPictureUrl(std::string());
        return Ok;
    } catch (const std::exception&) {
        return false;
    }
}

void ErrorBox(const std::string& text) { AppDialogs().MessageBox(text, "Error", Dialogs::Icon::Error); }

// An address as the failure box lists it: one longer than kListedAddressCharacters
// characters is cut there and ends with "…" (a page can refer to addresses of megabytes).
constexpr std::size_t kListedAddressCharacters = 200;

std::string Listed(const std::string& address) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < address.size(); ++i)
        if ((static_cast<unsigned char>(address[i]) & 0xC0) != 0x80 && characters++ == kListedAddressCharacters)
            return address.substr(0, i) + "\xE2\x80\xA6";
    return address;
}

}  // namespace

mime::TMimePart* TfrmEmailView::FindPartByContentId(mime::TMimePart& part, const std::string& reference) {
    // One walk of the tree instead of one per reference: a message with many pictures
    // would otherwise cost parts times references.
    if (FContentIdIndex.root != &part) {
        FContentIdIndex = {};
        for (mime::TMimePart& nested : mime::WalkParts(part)) {
            if (&nested == &part) continue;  // the parts below it only
            for (std::string_view line : nested.Headers()) {
                if (!mime::StartsWithTextAscii(line, kContentIdName)) continue;
                std::string key = ContentIdKey(line.substr(kContentIdName.size()));
                if (!key.empty()) FContentIdIndex.parts.emplace(std::move(key), &nested);  // the first one stays
            }
        }
        FContentIdIndex.root = &part;
    }
    const auto it = FContentIdIndex.parts.find(ContentIdKey(reference));
    if (it == FContentIdIndex.parts.end()) return nullptr;
    it->second->ReadHeaderFields();
    return it->second;
}

bool TfrmEmailView::IsImageBlocked(const std::string&) const {
    // Under the only policy the window sets, "DISALLOW", nothing is blocked outright:
    // references are held back until allowed instead.
    return false;
}

bool TfrmEmailView::IsImageAllowed(const std::string& url) const {
    return FLoadImages || SiteListMatches(FSiteList, url);
}

bool TfrmEmailView::IsLinkBlocked(const std::string&) const { return false; }

bool TfrmEmailView::IsLinkAllowed(const std::string& url) const { return SiteListMatches(FSiteList, url); }

bool TfrmEmailView::wpEdPreviewRequestHTTPImage(RichTextImageRequest& TextObject) {
    const std::string& url = TextObject.Url();

    if (mime::StartsWithTextAscii(url, "cid:")) {
        const std::string id = DelimitedField(url, ":", 2);
        mime::TMimePart* P = FindPartByContentId(FMessage->MessagePart(), "<" + id + ">");
        if (!P) return false;
        // During a document load, a part referred to again gets the answer it got first
        // (one picture referred to thousands of times would otherwise decode as often).
        if (FCidAnswers) {
            if (const auto it = FCidAnswers->find(P); it != FCidAnswers->end()) {
                if (TextObject.SetPicture(it->second.picture)) TextObject.SetPictureUrl(std::string());
                return it->second.ok;
            }
            const bool Ok = AnswerFromPart(*P, TextObject);
            FCidAnswers->emplace(P, CidAnswer{Ok, TextObject.HasPicture() ? TextObject.Picture() : QImage()});
            return Ok;
        }
        return AnswerFromPart(*P, TextObject);
    }

    // Remote means "http:" anywhere in the reference (a tracking address may carry it in a
    // parameter). An "https:" reference is never fetched and never raises the banner, also
    // when it carries "http:" further on; the client itself speaks plain http only.
    if (mime::StartsWithTextAscii(url, "https:")) return false;
    if (mime::UpperCaseAscii(url).find("HTTP:") == std::string::npos) return false;
    if (IsImageBlocked(url)) return false;
    if (!FLoadImages && !IsImageAllowed(url)) {
        pnlExternalImages->setVisible(true);
        return false;
    }

    // Each address is fetched once per display of the body, in the background; a reference
    // to a picture that is still on its way shows nothing until it arrives.
    if (!FHttpFetcher) FHttpFetcher = std::make_unique<CurlFetcher>();
    const auto [it, added] = FRemotePictures.try_emplace(url);
    RemotePicture& entry = it->second;
    if (added) {
        entry.order = FRemotePictures.size();
        ++FRemotePending;
        FHttpFetcher->Fetch(url, [this, url](HttpFetcher::Result result) {
            RemotePictureArrived(url, std::move(result));
        });
    } else if (TextObject.SetPicture(entry.picture)) {
        TextObject.SetPictureUrl(url);
    }
    return true;  // answered: also when nothing arrives or no picture can be made
}

void TfrmEmailView::RemotePictureArrived(const std::string& url, HttpFetcher::Result result) {
    const auto it = FRemotePictures.find(url);
    if (it == FRemotePictures.end()) return;
    --FRemotePending;
    // An answer without bytes, or bytes that the control cannot read, give no picture and
    // no message; bytes that the graphic class of the address refuses count as a failure.
    bool failed = result.error.has_value();
    if (!failed && !result.body.empty()) {
        RichTextImageRequest picture(url);
        try {
            if (auto G = TEmailUtils::CreateGraphicForFile(url)) {
                mime::TMemoryStream S(std::move(result.body));
                G->LoadFromStream(S);
                picture.SetPicture(G->Image());
            } else {
                picture.LoadPicture(result.body, url);
            }
        } catch (const std::exception&) {
            failed = true;
        }
        if (picture.HasPicture()) {
            it->second.picture = picture.Picture();
            // Pictures that arrive together go into the document together (finding the
            // places of a picture walks the whole document).
            if (FArrivedPictures.empty()) QTimer::singleShot(0, this, [this] {
                wpEdPreview->ShowArrivedPictures(std::exchange(FArrivedPictures, {}));
            });
            FArrivedPictures[url] = it->second.picture;
        }
    }
    if (failed) FFailedPictures.emplace_back(it->second.order, url);
    if (FRemotePending == 0 && !FFailedPictures.empty())
        QTimer::singleShot(0, this, [this] { ReportFailedPictures(); });
}

void TfrmEmailView::ReportFailedPictures() {
    if (FRemotePending > 0 || FFailedPictures.empty()) return;  // the last answer reports
    if (BodyLoading()) {  // the rest of the body may refer to more pictures
        QTimer::singleShot(50, this, [this] { ReportFailedPictures(); });
        return;
    }
    std::vector<std::pair<size_t, std::string>> failed = std::exchange(FFailedPictures, {});
    std::sort(failed.begin(), failed.end());
    std::string text;
    if (failed.size() == 1) {
        text = "Unable to load image " + Listed(failed.front().second);
    } else {
        constexpr size_t kListed = 10;
        text = "Unable to load " + std::to_string(failed.size()) + " images:";
        for (size_t i = 0; i < failed.size() && i < kListed; ++i) text += "\n" + Listed(failed[i].second);
        if (failed.size() > kListed) text += "\nand " + std::to_string(failed.size() - kListed) + " more";
    }
    ErrorBox(text);
}

void TfrmEmailView::CancelRemotePictures() {
    if (FHttpFetcher) FHttpFetcher->CancelAll();
    FRemotePictures.clear();
    FRemotePending = 0;
    FFailedPictures.clear();
    FArrivedPictures.clear();
}

void TfrmEmailView::SetHttpFetcher(std::unique_ptr<HttpFetcher> fetcher) {
    CancelRemotePictures();
    FHttpFetcher = std::move(fetcher);
}

void TfrmEmailView::lnkLoadImagesClick() {
    FLoadImages = true;
    CancelRemotePictures();
    pnlExternalImages->setVisible(false);
    wpEdPreview->Clear();
    DisplayBody();
}

void TfrmEmailView::wpEdPreviewHyperLinkEvent(const std::string& url) {
    if (!IsLinkBlocked(url) && IsLinkAllowed(url)) {
        if (!RzLauncher1) RzLauncher1 = std::make_unique<DesktopUrlLauncher>();
        RzLauncher1->Open(url);
    }
}
