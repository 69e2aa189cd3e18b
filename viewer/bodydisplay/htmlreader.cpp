#include "viewer/bodydisplay/htmlreader.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <ctime>
#include <malloc.h>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "viewer/bodydisplay/documentfill.h"
#include "viewer/bodydisplay/htmlbounds.h"
#include "viewer/bodydisplay/htmlcuts.h"
#include "viewer/bodydisplay/safedocument.h"
#include "viewer/bodydisplay/simplifiedhtml.h"
#include "viewer/common/qtext.h"
#include "viewer/common/slowdown.h"

namespace {

std::atomic<int> gRunningThreads{0};

// What Qt keeps while it reads HTML, in bytes: about 6 per character of the text and 900 per
// tag (measured on Qt 6.4 over 4 MB of each: text without tags 23 MB, paragraphs 77 MB, <br>
// lines 139 MB, <b>x</b> runs 805 MB). Every "<" counts: Qt makes an element of any "<"
// followed by something other than a blank, punctuation included.
std::size_t ReadCost(std::string_view s) {
    return 6 * s.size() + 900 * static_cast<std::size_t>(std::count(s.begin(), s.end(), '<'));
}

// A text is read whole up to this cost; above it, in pieces at TopLevelCuts, each within it.
// A reading without styles comes after one given up, which may go on holding what it read:
// it stays within half. The window's thread copies every piece after the first into the
// shown document, which costs it about a millisecond per 10 KB: those pieces must be smaller.
constexpr std::size_t kWholeReadCost = std::size_t{64} << 20;
constexpr std::size_t kWholeReadCostWithoutStyles = kWholeReadCost / 2;
constexpr std::size_t kAppendedPieceCost = std::size_t{12} << 20;
// Pieces up to this cost are read twice at the same time (on two threads): the memory of
// both readings together stays small.
constexpr std::size_t kConcurrentReadCost = std::size_t{16} << 20;

bool PiecesFit(std::string_view s, const HtmlCuts& cuts, std::size_t wholeCost) {
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= cuts.at.size(); ++i) {
        const std::size_t end = i < cuts.at.size() ? cuts.at[i] : s.size();
        if (ReadCost(s.substr(begin, end - begin)) > (i == 0 ? wholeCost : kAppendedPieceCost)) return false;
        begin = end;
    }
    return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// About how many blocks Qt makes of the HTML that cannot be joined afterwards: paragraphs,
// headings, list items, table cells, definition terms and descriptions (a tag p, li, td,
// th, dt, dd or h1 to h6).
std::size_t BlocksAtLeast(std::string_view s) {
    std::size_t blocks = 0;
    for (std::size_t i = s.find('<'); i != std::string_view::npos && i + 2 < s.size(); i = s.find('<', i + 1)) {
        const char a = Lower(s[i + 1]);
        const char b = Lower(s[i + 2]);
        std::size_t after = i + 2;
        if (a == 'p') {
        } else if ((a == 'l' && b == 'i') || (a == 't' && (b == 'd' || b == 'h')) || (a == 'd' && (b == 't' || b == 'd')) ||
                   (a == 'h' && b >= '1' && b <= '6')) {
            after = i + 3;
        } else {
            continue;
        }
        if (after >= s.size() || s[after] == '>' || s[after] == ' ' || s[after] == '\t' || s[after] == '\r' ||
            s[after] == '\n' || s[after] == '/')
            ++blocks;
    }
    return blocks;
}

// Time this thread has run, in milliseconds: the work a layout takes, whatever else the
// processor does meanwhile.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

struct HtmlReader::Job {
    std::shared_ptr<const std::string> input;
    Form form = Form::kAsWritten;
    int width = 0;
    QThread* home = nullptr;
    std::atomic<bool> abandoned{false};
    // Used on the home thread only.
    HtmlReader* reader = nullptr;
    QPointer<QThread> thread;
    // What the reading tells the reader, in order: put here on the reading's thread, taken
    // on the home thread (the mutex hands each report's data over between the two).
    std::mutex mutex;
    std::deque<std::function<void(HtmlReader*)>> reports;
    // The pictures asked for, answered from the home thread.
    std::condition_variable answered;
    bool hasAnswer = false;
    std::vector<QImage> answer;
};

// The reading thread's side.
class HtmlReading {
public:
    using Job = HtmlReader::Job;

    explicit HtmlReading(std::shared_ptr<Job> job) : job_(std::move(job)) {}

    void Run() {
        std::shared_ptr<const std::string> text = job_->input;
        if (!IsValidUtf8(*text)) text = std::make_shared<const std::string>(Utf8Text(std::string(*text)));
        if (job_->form == HtmlReader::Form::kAsText) {
            Prepared(std::make_shared<const std::string>(HtmlAsText(*text)), HtmlReader::Plan::kText);
            return;
        }
        if (job_->form == HtmlReader::Form::kWithoutStyles) {
            if (!HasStyles(*text)) {
                Prepared(text, HtmlReader::Plan::kUnchanged);
                return;
            }
            text = std::make_shared<const std::string>(WithoutStyles(*text));
        }
        text = htmlbounds::BoundHtml(std::move(text));
        if (Abandoned()) return;
        const std::size_t wholeCost =
            job_->form == HtmlReader::Form::kAsWritten ? kWholeReadCost : kWholeReadCostWithoutStyles;
        HtmlCuts cuts;
        bool fits = BlocksAtLeast(*text) <= HtmlReader::kMaxBlocks;
        if (fits && ReadCost(*text) > wholeCost) {
            cuts = TopLevelCuts(*text, HtmlReader::kPieceBytes);
            fits = !cuts.at.empty() && PiecesFit(*text, cuts, wholeCost);
        }
        Prepared(text, fits ? HtmlReader::Plan::kPieces : HtmlReader::Plan::kTooLarge);
        if (!fits) return;
        const bool join = !cuts.at.empty();
        int blocks = 0;
        for (std::size_t i = 0; i <= cuts.at.size(); ++i)
            if (!ReadAndHandOver(*text, cuts, i, join, blocks)) return;
    }

private:
    // Reads piece i and hands it over; false when the reading ends with it. The piece is
    // read twice: once to lay it out here, once to hand over never laid out (a layout holds
    // the fonts of the thread that made it); reading again costs less than copying a
    // document, and hands over Qt's own reading. A piece of modest cost is read for handing
    // over on a thread of its own meanwhile, so that the two readings take no longer than one.
    bool ReadAndHandOver(const std::string& text, const HtmlCuts& cuts, std::size_t i, bool join, int& blocks) {
        std::unique_ptr<QTextDocument> handed;
        std::thread other;
        if (ReadCost(Piece(text, cuts, i)) <= kConcurrentReadCost)
            other = std::thread([&] { handed = ReadToHandOver(text, cuts, i, join); });
        std::vector<QString> names;
        const bool fits = ReadAndLayOut(text, cuts, i, join, blocks, names);
        if (other.joinable()) other.join();
        if (fits && !handed && !Abandoned()) handed = ReadToHandOver(text, cuts, i, join);
        if (!fits || Abandoned()) {
            if (handed) handed.release()->deleteLater();  // it lives on the home thread now
            if (!fits && !Abandoned()) Report(job_, [](HtmlReader* reader) { Listen(reader).tooCostly(); });
            return false;
        }
        const bool last = i == cuts.at.size();
        // Unless the listener takes it, the document goes with the call (on the home thread).
        auto holder = std::make_shared<std::unique_ptr<QTextDocument>>(std::move(handed));
        Report(job_, [holder, names, last](HtmlReader* reader) {
            Listen(reader).piece(std::move(*holder), names, last);
        });
        return true;
    }

    // Reads piece i, gives it its pictures (asked for on the home thread) and lays it out as
    // the view will: false when that takes too long or the document grows past kMaxBlocks.
    bool ReadAndLayOut(const std::string& text, const HtmlCuts& cuts, std::size_t i, bool join, int& blocks,
                       std::vector<QString>& names) {
        std::unique_ptr<QTextDocument> piece = ReadHtmlPiece(text, cuts, i, join);
        if (Abandoned()) return false;
        blocks += piece->blockCount();
        names = PictureNames(*piece, 0);
        if (!names.empty()) {
            const std::vector<QImage> pictures = AskForPictures(names);
            if (Abandoned()) return false;
            for (std::size_t k = 0; k < names.size() && k < pictures.size(); ++k)
                piece->addResource(QTextDocument::ImageResource, piece->baseUrl().resolved(QUrl(names[k])),
                                   pictures[k]);
        }
        return blocks <= HtmlReader::kMaxBlocks && LaysOutInTime(*piece, i == 0);
    }

    // Piece i read into a document that goes to the home thread (which gives it its pictures).
    std::unique_ptr<QTextDocument> ReadToHandOver(const std::string& text, const HtmlCuts& cuts, std::size_t i,
                                                  bool join) const {
        std::unique_ptr<QTextDocument> doc = ReadHtmlPiece(text, cuts, i, join);
        doc->moveToThread(job_->home);
        return doc;
    }

    static std::string_view Piece(std::string_view text, const HtmlCuts& cuts, std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : cuts.at[i - 1];
        const std::size_t end = i < cuts.at.size() ? cuts.at[i] : text.size();
        return text.substr(begin, end - begin);
    }

    // A copy of the listener's handlers: a handler may drop the reader it belongs to.
    static HtmlReader::Listener Listen(HtmlReader* reader) { return reader->listener_; }

    // Runs report with the reader on the reading's home thread, unless it is abandoned by then.
    static void Report(const std::shared_ptr<Job>& job, std::function<void(HtmlReader*)> report) {
        {
            std::lock_guard lock(job->mutex);
            job->reports.push_back(std::move(report));
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [job] { Deliver(job); }, Qt::QueuedConnection);
    }

    // The next report, on the home thread (one report per event, so that each turn of the
    // event loop does little). A report may abandon the reading: the rest then goes unheard
    // (a document in it is deleted here).
    static void Deliver(const std::shared_ptr<Job>& job) {
        std::function<void(HtmlReader*)> report;
        {
            std::lock_guard lock(job->mutex);
            if (job->reports.empty()) return;
            report = std::move(job->reports.front());
            job->reports.pop_front();
        }
        if (job->reader && !job->abandoned) report(job->reader);
    }

    bool Abandoned() const { return job_->abandoned.load(); }

    void Prepared(std::shared_ptr<const std::string> text, HtmlReader::Plan plan) {
        Report(job_, [text, plan](HtmlReader* reader) { Listen(reader).prepared(text, plan); });
    }

    std::vector<QImage> AskForPictures(const std::vector<QString>& names) {
        {
            std::lock_guard lock(job_->mutex);
            job_->hasAnswer = false;
        }
        const std::shared_ptr<Job> job = job_;
        // An abandoned reading gets no answer: it is not waited for either.
        Report(job, [job, names](HtmlReader* reader) {
            const auto ask = Listen(reader).pictures;
            std::vector<QImage> answer;
            if (ask) answer = ask(names);
            {
                std::lock_guard lock(job->mutex);
                job->answer = std::move(answer);
                job->hasAnswer = true;
            }
            job->answered.notify_all();
        });
        std::unique_lock lock(job_->mutex);
        job_->answered.wait(lock, [&] { return job_->hasAnswer || job_->abandoned; });
        return std::move(job_->answer);
    }

    // Lays the piece out at the view's width as the view will: the first piece a stretch
    // at a time, as Qt's layout goes on from the event loop (the stretches grow from 1,000
    // characters to 200,000), a later one at once. False when a stretch takes longer than
    // the window's thread may be kept (or the reading is abandoned meanwhile).
    bool LaysOutInTime(QTextDocument& doc, bool inStretches) const {
        const double limit = HtmlReader::kLongestLayoutMs * kQtSlowdown;
        QAbstractTextDocumentLayout* layout = doc.documentLayout();
        double start = ThreadCpuMs();
        doc.setPageSize(QSizeF(job_->width, -1));  // Qt lays the first stretch out here
        if (inStretches) {
            const int length = doc.characterCount();
            for (int at = 1000, step = 1000; at < length - 1 && !Abandoned();) {
                if (ThreadCpuMs() - start > limit) return false;
                step = std::min(200000, step * 2);
                at = std::min(length - 1, at + step);
                start = ThreadCpuMs();
                (void)layout->blockBoundingRect(doc.findBlock(at));
            }
            if (Abandoned() || ThreadCpuMs() - start > limit) return false;
            start = ThreadCpuMs();
        }
        (void)layout->documentSize();
        return !Abandoned() && ThreadCpuMs() - start <= limit;
    }

    std::shared_ptr<Job> job_;
};

HtmlReader::HtmlReader(Listener listener, QObject* parent) : QObject(parent), listener_(std::move(listener)) {}

HtmlReader::~HtmlReader() { Abandon(); }

void HtmlReader::Start(std::shared_ptr<const std::string> html, Form form, int width) {
    Abandon();
    job_ = std::make_shared<Job>();
    job_->input = html ? std::move(html) : std::make_shared<const std::string>();
    job_->form = form;
    job_->width = std::max(width, 100);
    job_->home = thread();
    job_->reader = this;
    const std::shared_ptr<Job> job = job_;
    ++gRunningThreads;
    QThread* worker = QThread::create([job] {
        HtmlReading(job).Run();
        // What Qt's reader freed goes back to the system rather than staying with this
        // thread's heap, where no other thread would use it again.
        malloc_trim(0);
        --gRunningThreads;
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    job_->thread = worker;
    worker->start();
}

void HtmlReader::Abandon() {
    if (!job_) return;
    {
        std::lock_guard lock(job_->mutex);
        job_->abandoned = true;
    }
    job_->answered.notify_all();
    job_->reader = nullptr;
    // Still inside Qt, perhaps for a long time: it yields to everything else meanwhile.
    if (job_->thread && job_->thread->isRunning()) job_->thread->setPriority(QThread::IdlePriority);
    job_.reset();
}

int HtmlReader::RunningThreads() { return gRunningThreads.load(); }
