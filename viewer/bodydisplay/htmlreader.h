// Reading an HTML body into documents on a thread of its own, so that the window's thread
// never waits on Qt's reader, and sizing up the layout the window's thread will do.
//
// A reading prepares the text (UTF-8, the HTML bounds, its simpler form when asked for),
// chooses how it can be read within memory (whole, or in pieces at TopLevelCuts) and reads
// it piece by piece into documents of its own: for each piece it asks the window's thread
// for the pictures the piece refers to, lays the piece out the way the window's view will,
// and hands over the piece read a second time (on a thread of its own meanwhile, for most
// pieces), never laid out: a layout holds the fonts of the thread that made it. A piece whose
// layout would keep the window's thread busy too long, or a document of more blocks than the
// window may hold, ends the reading instead.
//
// Every report comes on the thread that started the reading, from its event loop, and only
// while the reading is not abandoned. A reading stuck inside Qt cannot be stopped: once
// abandoned it goes on at the lowest priority, throws away what it makes and ends.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTextDocument;

class HtmlReader : public QObject {
    Q_OBJECT
public:
    enum class Form {
        kAsWritten,      // the HTML within the bounds
        kWithoutStyles,  // the same without its styles (simplifiedhtml.h)
        kAsText,         // its text only, as plain text (HtmlAsText)
    };
    enum class Plan {
        kPieces,    // the text is read, whole or in pieces; the pieces follow
        kTooLarge,  // Qt would need too much memory to read it, or to hold its document
        kUnchanged, // (kWithoutStyles) the text has no styles: the form is the one already tried
        kText,      // (kAsText) the text is the plain text to show; nothing follows
    };

    struct Listener {
        // The text that is read (UTF-8; for kAsText the plain text) and how it is read.
        std::function<void(std::shared_ptr<const std::string> text, Plan plan)> prepared;
        // The pictures of the next piece, one per reference, in document order: returns one
        // picture for each (a placeholder where there is none).
        std::function<std::vector<QImage>(const std::vector<QString>& names)> pictures;
        // The next piece, made for the calling thread: the first is the document to show
        // (the pictures in it), the others go to its end (AppendPiece; names are the
        // pictures they refer to). last: no piece follows.
        std::function<void(std::unique_ptr<QTextDocument> piece, const std::vector<QString>& names, bool last)>
            piece;
        // A piece's layout would keep the window's thread busy too long, or the document
        // grew past kMaxBlocks; nothing follows.
        std::function<void()> tooCostly;
    };

    // A text too costly to read whole is read in pieces of at least this many bytes.
    static constexpr std::size_t kPieceBytes = 64 * 1024;
    // The longest the window's thread may take to lay out one stretch of a document (Qt
    // lays a document out a stretch at a time from the event loop, a piece put at its end
    // at once), times kQtSlowdown.
    static constexpr int kLongestLayoutMs = 80;
    // The most blocks (paragraphs, list items, table cells) a document may have: Qt keeps
    // about 600 bytes for each laid-out block of a line, so 100,000 take about 60 MB.
    static constexpr int kMaxBlocks = 100000;

    explicit HtmlReader(Listener listener, QObject* parent = nullptr);
    ~HtmlReader() override;  // abandons the reading

    // Reads html (any bytes: text that is not UTF-8 is read as Windows-1252) in the given
    // form; width: the width the view lays the document out at.
    void Start(std::shared_ptr<const std::string> html, Form form, int width);
    // Hears nothing more of the reading.
    void Abandon();

    // Reading threads of this process still running (abandoned ones included); the program
    // must not tear Qt down under them (see main.cpp).
    static int RunningThreads();

    // What a reading shares with its thread.
    struct Job;

private:
    friend class HtmlReading;
    Listener listener_;
    std::shared_ptr<Job> job_;
};
