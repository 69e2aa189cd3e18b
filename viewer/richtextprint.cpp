#include "viewer/richtextprint.h"

#include "viewer/bodydisplay/placeholderimage.h"
#include "viewer/printer.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace {

// A document that prints what we give it and reads nothing else: pictures come
// from the document that is printed (its loaded or cached resources), and
// every other reference, local files included, gets nothing.
class PrintDocument : public QTextDocument {
public:
    explicit PrintDocument(const QTextDocument* source = nullptr) : source_(source) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (source_) {
            QVariant value = source_->resource(type, name);
            if (value.isValid() && !value.isNull())
                return value;
        }
        if (type == QTextDocument::ImageResource) return TransparentPixel();
        return QByteArray("");
    }

private:
    const QTextDocument* source_;
};

void Prepare(QTextDocument& doc, const QTextDocument& source, QPrinter& printer) {
    doc.documentLayout()->setPaintDevice(&printer);
    doc.setDefaultFont(source.defaultFont());
    doc.setDefaultStyleSheet(source.defaultStyleSheet());
    doc.setBaseUrl(source.baseUrl());
}

QString FooterForPage(const QString& footerHtml, int page) {
    QString html = footerHtml;
    return html.replace(QLatin1String(kPageNumberField), QString::number(page));
}

}  // namespace

void PrintRichText(const QTextDocument& document, QPrinter& printer, const QString& headerHtml,
                   const QString& footerHtml) {
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrintError("Unable to start the print job.");

    // The painter's origin is the top left of the printable area.
    const QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());

    // The body goes into a copy, below the header, so the header takes room on
    // page 1 only and the document on screen keeps its own layout.
    PrintDocument body(&document);
    Prepare(body, document, printer);
    body.setTextWidth(area.width());
    {
        QTextCursor cursor(&body);
        cursor.insertHtml(headerHtml);
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        cursor.insertFragment(QTextDocumentFragment(&document));
    }

    PrintDocument footer;
    Prepare(footer, document, printer);
    footer.setTextWidth(area.width());
    footer.setHtml(FooterForPage(footerHtml, 1));
    const qreal footerHeight = footer.size().height();
    const qreal bodyHeight = area.height() - footerHeight;
    if (bodyHeight <= 0)
        throw EPrintError("Unable to print: the page is too small.");
    body.setPageSize(QSizeF(area.width(), bodyHeight));

    const int pages = body.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage())
            throw EPrintError("Unable to start a new page.");
        painter.save();
        painter.translate(0, -page * bodyHeight);
        body.drawContents(&painter, QRectF(0, page * bodyHeight, area.width(), bodyHeight));
        painter.restore();

        footer.setHtml(FooterForPage(footerHtml, page + 1));
        painter.save();
        painter.translate(0, bodyHeight);
        footer.drawContents(&painter, QRectF(0, 0, area.width(), footerHeight));
        painter.restore();
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw EPrintError("The print job failed.");
}
