// Embedded and remote pictures of the message body, and links.
#include "viewer/emailview.h"

bool TfrmEmailView::wpEdPreviewRequestHTTPImage(RichTextImageRequest&) { return false; }
void TfrmEmailView::wpEdPreviewHyperLinkEvent(const std::string&) {}
void TfrmEmailView::lnkLoadImagesClick() {}
