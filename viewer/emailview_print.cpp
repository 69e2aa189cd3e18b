// Printing the message.
#include "viewer/emailview.h"

#include "viewer/common/dialogs.h"
#include "viewer/print/printer.h"
#include "viewer/bodydisplay/richtextview.h"

#include "viewer/header/valuelabel.h"

namespace {

const char* const kPrintJobName = "Caseway EMail Message";
const char* const kFooterHtml = R"(<hr><div align=right><font face="verdana">Page <pagenr/></font></div>)";

QString HeaderRow(const char* caption, const ValueLabel* label) {
    return QStringLiteral(R"(   <tr><td width="15%"><strong>)") + QString::fromUtf8(caption) +
           QStringLiteral("</strong></td><td>") + label->Value().toHtmlEscaped() +
           QStringLiteral("</td></tr>");
}

// Whether the control holds its whole document. A document still waiting to be built (a
// text body while the memo shows it) is loaded anew from its own text, which builds it from
// the event loop a stretch at a time, where asking for it would build it whole at once.
bool WholeDocumentIn(RichTextView& view) {
    if (view.WaitingToBuild())
        view.LoadFromString(std::make_shared<const std::string>(view.LoadedText()), view.LoadedFormat());
    return !view.Loading();
}

}  // namespace

QString TfrmEmailView::PrintHeaderHtml() const {
    QString html = QStringLiteral(R"(<div style="font-size:14pt;"><strong>Ambervale Caseway E-Mail Message</strong></div>)");
    html += QStringLiteral(R"(<table style="font-size:10pt;">)");
    html += HeaderRow("Sent:", lblDateSent);
    html += HeaderRow("From:", lblFrom);
    html += HeaderRow("To:", lblTo);
    if (!lblCC->Value().isEmpty()) html += HeaderRow("Cc:", lblCC);
    if (!lblBcc->Value().isEmpty()) html += HeaderRow("Bcc:", lblBcc);
    html += HeaderRow("Subject:", lblSubject);
    html += QStringLiteral("</table>");
    html += QStringLiteral("<hr>");
    return html;
}

void TfrmEmailView::BtnPrintClick() {
    if (!FPrinter) FPrinter = std::make_unique<DefaultPrinter>(this);
    FPrinter->Print(DocumentSource(
                        [this]() -> const QTextDocument& {
                            HourGlassGuard wait;  // a printer that does not wait finishes the loading now
                            return *wpEdPreview->Document();
                        },
                        [this] { return WholeDocumentIn(*wpEdPreview); }),
                    PrintHeaderHtml(), QString::fromUtf8(kFooterHtml), QString::fromUtf8(kPrintJobName));
}
