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
    FPrinter->Print(
        [this]() -> const QTextDocument& {
            HourGlassGuard wait;  // a long body may still be going into the control
            return *wpEdPreview->Document();
        },
        PrintHeaderHtml(), QString::fromUtf8(kFooterHtml), QString::fromUtf8(kPrintJobName));
}
