// Printing the message.
#include "viewer/emailview.h"

#include "viewer/common/dialogs.h"
#include "viewer/print/printer.h"
#include "viewer/bodydisplay/documentfill.h"
#include "viewer/bodydisplay/progressivefill.h"
#include "viewer/bodydisplay/richtextview.h"

#include "viewer/header/valuelabel.h"

#include <QTextDocument>

#include <memory>
#include <string>

namespace {

const char* const kPrintJobName = "Caseway EMail Message";
const char* const kFooterHtml = R"(<hr><div align=right><font face="verdana">Page <pagenr/></font></div>)";

QString HeaderRow(const char* caption, const ValueLabel* label) {
    return QStringLiteral(R"(   <tr><td width="15%"><strong>)") + QString::fromUtf8(caption) +
           QStringLiteral("</strong></td><td>") + label->Value().toHtmlEscaped() +
           QStringLiteral("</td></tr>");
}

// The document printed for a text body that the control has not built (the memo shows the
// body): filled from the event loop as the control would fill it, but never laid out for the
// screen, which a text of tens of megabytes would keep busy for minutes.
class TextBodyForPrint {
public:
    explicit TextBodyForPrint(const RichTextView& view) {
        doc_.setUndoRedoEnabled(false);
        doc_.setDefaultFont(view.document()->defaultFont());
        auto fill = MakePlainTextFill(doc_, std::make_shared<const std::string>(view.LoadedText()), true);
        if (fill->Step()) fill_.Start(std::move(fill), nullptr);
    }
    bool Ready() const { return !fill_.Running(); }
    const QTextDocument& Document() {
        fill_.Finish();
        return doc_;
    }

private:
    QTextDocument doc_;
    ProgressiveFill fill_;
};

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
    // The control's document; or, for a text body it has not built, one of the print's own,
    // made once the printer waits for it.
    std::unique_ptr<TextBodyForPrint> text;
    const auto ready = [&] {
        if (!text && wpEdPreview->WaitingToBuild() && wpEdPreview->LoadedFormat() == "TEXT")
            text = std::make_unique<TextBodyForPrint>(*wpEdPreview);
        return text ? text->Ready() : !wpEdPreview->Loading();
    };
    const auto document = [&]() -> const QTextDocument& {
        if (text) return text->Document();
        HourGlassGuard wait;  // a printer that does not wait has the rest of the body put in now
        return *wpEdPreview->Document();
    };
    FPrinter->Print(DocumentSource(document, ready), PrintHeaderHtml(), QString::fromUtf8(kFooterHtml),
                    QString::fromUtf8(kPrintJobName));
}
