// A CUPS scheduler of a test's own, with one cups-pdf queue as its default printer: its
// configuration, spool, socket and the queue's output folder all lie in a temporary folder.
// While it exists, libcups in this process (and so Qt's printing) and the CUPS tools it
// starts talk to it instead of the system's scheduler. Used by the print tests and the
// print benchmark.
//
// It needs cupsd, the cups-pdf backend and root: cupsd runs that backend only as root, and
// the backend reads the configuration of its output folder from /etc/cups (a file of this
// scheduler's own, removed again). Where any of that is missing, Error() says why.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

#include <unistd.h>

#include <vector>

class CupsTestQueue {
public:
    static constexpr const char* kQueue = "CwmTestPdf";

    CupsTestQueue()
        : dir_(QDir(QDir::tempPath()).filePath("cwm-cups-XXXXXX")),  // no blanks: they would split its settings
          instance_(QStringLiteral("cwmtest%1").arg(getpid())) {
        error_ = Start();
    }

    ~CupsTestQueue() {
        if (cupsd_.state() != QProcess::NotRunning) {
            cupsd_.terminate();  // cancels what still runs
            if (!cupsd_.waitForFinished(15000)) {
                cupsd_.kill();
                cupsd_.waitForFinished(5000);
            }
        }
        if (!pdfConfig_.isEmpty()) QFile::remove(pdfConfig_);
        if (!pointed_) return;
        cupsSetServer(nullptr);
        if (oldServer_.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", oldServer_);
    }

    CupsTestQueue(const CupsTestQueue&) = delete;
    CupsTestQueue& operator=(const CupsTestQueue&) = delete;

    // Empty once the scheduler runs with the queue as its default; else why it does not.
    const QString& Error() const { return error_; }

    // Every job the scheduler has had, finished or not.
    struct Job {
        int id;
        ipp_jstate_t state;
        QString title;
    };
    std::vector<Job> Jobs() const {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
        std::vector<Job> result;
        for (int i = 0; i < count; ++i) result.push_back({jobs[i].id, jobs[i].state, QString::fromUtf8(jobs[i].title)});
        cupsFreeJobs(count, jobs);
        return result;
    }

    // Waits until every job has ended (completed, cancelled or aborted); false after ms.
    bool WaitForJobs(int ms) const {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            bool running = false;
            for (const Job& job : Jobs()) running = running || job.state < IPP_JSTATE_CANCELED;
            if (!running) return true;
            if (clock.elapsed() > ms) return false;
            QThread::msleep(100);
        }
    }

    // The PDF files cups-pdf has written.
    QStringList OutputFiles() const {
        QStringList files;
        for (const QString& name : QDir(Path("out")).entryList({"*.pdf"}, QDir::Files, QDir::Name))
            files << Path("out/" + name);
        return files;
    }

    // The document a job was handed, as the scheduler keeps it.
    QString SpooledDocument(int job) const { return Path(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QChar('0'))); }

    // Makes the queue refuse new jobs; empty when it does, else why not.
    QString RejectJobs() const { return Run(Executable("cupsreject"), {"-h", socket_, kQueue}); }

    // The scheduler's log, for a failure message.
    QString Log() const {
        QFile log(Path("log/error_log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
    }

private:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    static QString Executable(const QString& name) {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty()) path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin"});
        return path;
    }

    static bool Write(const QString& path, const QString& text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
    }

    static QString Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return program + " " + arguments.join(' ') + " failed: " + QString::fromUtf8(process.readAllStandardError());
        return {};
    }

    QString Start() {
        const QString cupsd = Executable("cupsd"), lpadmin = Executable("lpadmin");
        if (cupsd.isEmpty() || lpadmin.isEmpty()) return "cupsd or lpadmin is not installed (package cups)";
        const QString backend = "/usr/lib/cups/backend/cups-pdf";
        if (!QFile::exists(backend)) return "the cups-pdf backend is not installed (package printer-driver-cups-pdf)";
        QString ppd;
        for (const char* candidate : {"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd",
                                         "/usr/share/cups/model/CUPS-PDF_opt.ppd"})
            if (ppd.isEmpty() && QFile::exists(candidate)) ppd = QString::fromLatin1(candidate);
        if (ppd.isEmpty()) return "the cups-pdf printer description is not installed";
        if (geteuid() != 0) return "cupsd runs the cups-pdf backend only for root, and this test does not run as root";
        if (!dir_.isValid()) return "no temporary folder";
        // The scheduler's filters run as its user lp, which must reach the spool.
        QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        for (const char* folder : {"conf", "spool/tmp", "cache", "state", "log", "out", "pdfspool"})
            if (!QDir().mkpath(Path(folder))) return QStringLiteral("cannot make %1").arg(folder);

        socket_ = Path("cups.sock");
        const QString files = QStringLiteral(
                                  "ServerRoot %1/conf\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                                  "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                  "PageLog %1/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                  "FileDevice No\n")
                                  .arg(dir_.path());
        // No authentication and no browsing; jobs and their documents stay after they end,
        // so that a test can see what a job was handed.
        const QString daemon = QStringLiteral(
                                   "Listen %1\nLogLevel info\nBrowsing No\nPrintcap\nDefaultAuthType None\n"
                                   "PreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                   .arg(socket_);
        if (!Write(Path("conf/cups-files.conf"), files) || !Write(Path("conf/cupsd.conf"), daemon))
            return "cannot write the scheduler's configuration";
        const QString pdfConfig = "/etc/cups/cups-pdf-" + instance_ + ".conf";
        if (!Write(pdfConfig, QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/pdfspool\nLog %1/log\n"
                                             "Grp root\nUserUMask 0022\n")
                                  .arg(dir_.path())))
            return "cannot write " + pdfConfig;
        pdfConfig_ = pdfConfig;

        cupsd_.setProcessChannelMode(QProcess::MergedChannels);
        cupsd_.start(cupsd, {"-f", "-c", Path("conf/cupsd.conf"), "-s", Path("conf/cups-files.conf")});
        if (!cupsd_.waitForStarted(10000)) return "cupsd did not start: " + cupsd_.errorString();
        // Ready once it takes connections.
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (http_t* http = httpConnect2(socket_.toUtf8().constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                                            1, 1000, nullptr)) {
                httpClose(http);
                break;
            }
            if (cupsd_.waitForFinished(50)) return "cupsd stopped: " + QString::fromUtf8(cupsd_.readAll()) + Log();
            if (clock.elapsed() > 15000) return "cupsd did not open its socket within 15 s: " + Log();
        }

        oldServer_ = qgetenv("CUPS_SERVER");
        pointed_ = true;
        qputenv("CUPS_SERVER", socket_.toUtf8());  // for the CUPS tools, and libcups in other threads
        cupsSetServer(socket_.toUtf8().constData());  // this thread may have asked another one already
        if (QString failed = Run(lpadmin, {"-h", socket_, "-p", kQueue, "-E", "-v", "cups-pdf:/" + instance_, "-P", ppd});
            !failed.isEmpty())
            return failed;
        if (QString failed = Run(lpadmin, {"-h", socket_, "-d", kQueue}); !failed.isEmpty()) return failed;
        return {};
    }

    QTemporaryDir dir_;
    QString instance_;
    QString socket_;
    QString pdfConfig_;
    QByteArray oldServer_;
    bool pointed_ = false;  // CUPS_SERVER and libcups point at this scheduler
    QProcess cupsd_;
    QString error_;
};
