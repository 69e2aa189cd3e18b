// The attachment list of the message window, and opening and saving its items: what the
// user sees in the list, what reaches the desktop and the dialogs, and the bytes written.
#include <QAction>
#include <QCryptographicHash>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "emailview_test_support.h"
#include "mime/mimemess.h"
#include "mime/mimepart.h"
#include "viewer/attachments/opener.h"

#include "test_files.h"

namespace fs = std::filesystem;

namespace {


std::string RandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string Base64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }

// A text in UTF-16 little-endian, without byte-order mark.
std::string Utf16Le(const QString& text) {
    std::string bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// The names of the entries of a folder.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void RunTool(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// One body part of a multipart message.
std::string BodyPart(const std::string& headers, const std::string& body) {
    return "--b1\r\n" + headers + "\r\n" + body + "\r\n";
}

std::string Multipart(const std::string& parts) {
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n" +
           parts + "--b1--\r\n";
}

struct Row {
    std::string name, size, type;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << "{" << row.name << " | " << row.size << " | " << row.type << "}";
}

class AttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cwm-attachments-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        fs::create_directories(work_ / "msg");
        fs::create_directories(work_ / "out");
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        if (old) oldTmp_ = old;
        ::setenv("TMPDIR", (work_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        view_.reset();  // lets go of the store before its folder goes
        if (hadTmp_) ::setenv("TMPDIR", oldTmp_.c_str(), 1); else ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(work_, ec);
    }

    // Writes the message (and its store, made by libgsf's gsf tool from the index text and
    // the streams given by number) and loads it into a window.
    TfrmEmailView& Load(const std::string& message, const std::string* index = nullptr,
                        const std::vector<std::pair<int, std::string>>& streams = {},
                        const std::string& name = "m.cwm") {
        const fs::path messagePath = work_ / "msg" / name;
        WriteFile(messagePath, message);
        if (index) MakeStore(messagePath.parent_path() / (messagePath.stem().string() + ".ATT"), *index, streams);
        view_ = std::make_unique<TfrmEmailView>();
        view_->LoadMessageFile(messagePath.string());
        ui_.cursor.shapes.clear();  // what follows is the user's doing
        return *view_;
    }

    void MakeStore(const fs::path& store, const std::string& index,
                   const std::vector<std::pair<int, std::string>>& streams, bool withIndex = true) {
        const fs::path parts = work_ / "storeparts";
        fs::remove_all(parts);
        fs::create_directories(parts);
        std::string command = "cd " + Quoted(parts) + " && gsf createole " + Quoted(store);
        if (withIndex) {
            WriteFile(parts / "INDEX", index);
            command += " INDEX";
        }
        for (const auto& [number, bytes] : streams) {
            char name[32];
            std::snprintf(name, sizeof name, "ATTACH%04X", number);
            WriteFile(parts / name, bytes);
            command += std::string(" ") + name;
        }
        RunTool(command + " >/dev/null");
    }

    QTreeWidget* List() { return FindIn<QTreeWidget>(*view_, "RzListView1"); }

    std::vector<Row> Rows() {
        std::vector<Row> rows;
        QTreeWidget* list = List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows.push_back({item->text(0).toStdString(), item->text(1).toStdString(), item->text(2).toStdString()});
        }
        return rows;
    }

    void Focus(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }

    fs::path TempFolder() const { return work_ / "tmp" / ("caseway-attachments-" + std::to_string(::geteuid())); }

    std::vector<std::string> ErrorTexts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : ui_.dialogs.boxes) texts.push_back(box.text);
        return texts;
    }

    // A user action as the window runs it: an error that leaves it goes to the error box.
    template <class Handler>
    void Do(Handler handler) {
        RunHandler([&] { (view_.get()->*handler)(); });
    }

    FakeUi ui_;
    RecordingOpener opener_;
    viewer::ScopedOpener openerGuard_{opener_};
    fs::path work_;
    std::unique_ptr<TfrmEmailView> view_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

// ------------------------------------------------------------------ the list: parts

TEST_F(AttachmentsTest, ListsAttachmentsAndImagesInTreeOrderWithDecodedSizesAndTypes) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\n", "The body.") +
        BodyPart("Content-Type: image/png\r\nContent-ID: <p1>\r\nContent-Transfer-Encoding: base64\r\n", "AAECAw==") +
        BodyPart("Content-Type: image/x-caseway-unknown\r\nContent-Disposition: inline\r\n", "xyz") +
        BodyPart("Content-Type: application/pdf; name=\"a.pdf\"\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n",
                 "JVBERi0=") +
        BodyPart("Content-Type: IMAGE/GIF\r\nContent-Disposition: INLINE\r\n", "GIF89a") +
        BodyPart("Content-Type: image/png; name=\"typed.png\"\r\nContent-Disposition: ATTACHMENT; filename=\"b.png\"\r\n", "png") +
        BodyPart("Content-Type: image/png\r\nContent-Disposition: form-data; name=\"f\"\r\n", "other") +
        BodyPart("Content-Type: application/x-image-thing\r\n", "12345") +
        BodyPart("Content-Type: image/x-dib\r\n", "dib") +
        BodyPart("Content-Type: image/jpeg\r\nname=shown.jpg\r\n", "jpg") +
        BodyPart("Content-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n", "") +
        BodyPart("Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"fwd.eml\"\r\n",
                 "Subject: inner\r\nContent-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n"
                 "--b2\r\nContent-Type: text/plain\r\n\r\ninner text\r\n"
                 "--b2\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=\"inner.csv\"\r\n\r\na,b\r\n"
                 "--b2--\r\n"));
    TfrmEmailView& view = Load(message);
    // 7-bit bodies are decoded as they stand: the line end before a delimiter line is the
    // delimiter's.
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0], (Row{"Embeded_1.png", "4", "image/png"}));
    EXPECT_EQ(rows[1], (Row{"Attachment_1", "3", "image/x-caseway-unknown"}));  // no entry: no picture number used
    EXPECT_EQ(rows[2], (Row{"a.pdf", "5", "application/pdf"}));
    EXPECT_EQ(rows[3], (Row{"Embeded_2.gif", "6", "image/gif"}));
    EXPECT_EQ(rows[4], (Row{"b.png", "3", "image/png"}));
    // Another disposition is no picture's, but the part is still data of its own.
    EXPECT_EQ(rows[5], (Row{"Attachment_2.png", "5", "image/png"}));
    EXPECT_EQ(rows[6], (Row{"Attachment_3", "5", "application/x-image-thing"}));  // "image" anywhere in the type
    EXPECT_EQ(rows[7], (Row{"Embeded_3.txt", "3", "image/x-dib"}));  // known type without a suffix
    EXPECT_EQ(rows[8], (Row{"shown.jpg", "3", "image/jpeg"}));  // the "name" header line
    EXPECT_EQ(rows[9], (Row{"Attachment_4", "0", "application/octet-stream"}));
    EXPECT_EQ(rows[10].name, "fwd.eml");
    EXPECT_EQ(rows[11], (Row{"inner.csv", "3", "text/csv"}));  // below the attached message
    EXPECT_TRUE(view.AttachmentPaneVisible());
    // The generated name is also the part's file name.
    EXPECT_EQ(view.Message()->MessagePart().PartAt(1)->FileName(), "Embeded_1.png");
}

TEST_F(AttachmentsTest, InlinePicturesOfNonStandardTypesAreNamedAfterTheirStandardType) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\n", "The body.") +
        BodyPart("Content-Type: image/x-png\r\nContent-ID: <a>\r\n", "png") +
        BodyPart("Content-Type: image/jpg\r\nContent-Disposition: inline\r\n", "jpg") +
        BodyPart("Content-Type: image/pjpeg\r\n", "pjpeg") +
        BodyPart("Content-Type: image/x-ms-bmp\r\n", "bmp"));
    Load(message);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Embeded_1.png", "3", "image/x-png"},
                                        {"Embeded_2.jpg", "3", "image/jpg"},
                                        {"Embeded_3.jpg", "5", "image/pjpeg"},
                                        {"Embeded_4.bmp", "3", "image/x-ms-bmp"}}));
    Focus(0);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{TempFolder().string() + "/Embeded_1.png"});
    EXPECT_EQ(ReadFile(TempFolder() / "Embeded_1.png"), "png");
}

// Parts that are neither the body nor listed by disposition or as pictures: a file name
// without a disposition, a type that is no text, an inline forwarded message.
// An inline picture is listed and saved under the name its headers give (a disposition's
// file name, else the type's name, RFC 2231 and encoded words decoded); only a picture
// without any name is called "Embeded_" with a number.
TEST_F(AttachmentsTest, InlinePicturesAreListedUnderTheNameTheSenderGave) {
    TfrmEmailView& view = Load(Multipart(
        BodyPart("Content-Type: text/html\r\n", "<p><img src=\"cid:ball\"></p>") +
        BodyPart("Content-Type: image/jpeg\r\nContent-Disposition: inline;\r\n"
                 " filename*=utf-8''Eelanal%C3%BC%C3%BCsi%20p%C3%A4ring.jpg\r\n",
                 "jpg") +
        BodyPart("Content-Type: image/png; name=\"blueball.png\"\r\nContent-ID: <ball>\r\n", "png") +
        BodyPart("Content-Type: image/gif; name=\"=?utf-8?B?w6ljaGVsbGUuZ2lm?=\"\r\n", "gif") +
        BodyPart("Content-Type: image/png\r\n", "unnamed")));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Eelanalüüsi päring.jpg", "3", "image/jpeg"},
                                        {"blueball.png", "3", "image/png"},
                                        {"échelle.gif", "3", "image/gif"},
                                        {"Embeded_1.png", "7", "image/png"}}));
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(Entries(work_ / "out"),
              (std::set<std::string>{"Eelanalüüsi päring.jpg", "blueball.png", "échelle.gif", "Embeded_1.png"}));
    EXPECT_EQ(ReadFile(work_ / "out" / "blueball.png"), "png");
    mime::TMimePart& root = view.Message()->MessagePart();
    EXPECT_EQ(view.FindPartByContentId(root, "<ball>"), root.PartAt(2));
    EXPECT_EQ(root.PartAt(2)->FileName(), "blueball.png");
}

TEST_F(AttachmentsTest, PartsThatAreNeitherShownNorAttachedAreListedToo) {
    const std::string inner =
        "Subject: inner\r\nContent-Type: multipart/mixed; boundary=\"b2\"\r\n\r\n"
        "--b2\r\nContent-Type: text/plain\r\n\r\ninner text\r\n"
        "--b2\r\nContent-Type: application/pdf; name=\"inner.pdf\"\r\n\r\n%PDF inner\r\n"
        "--b2\r\nContent-Type: text/csv\r\nContent-Disposition: attachment; filename=\"inner.csv\"\r\n\r\na,b\r\n"
        "--b2--";
    const std::string message = Multipart(
        BodyPart("Content-Type: multipart/alternative; boundary=\"alt\"\r\n",
                 "--alt\r\nContent-Type: text/plain\r\n\r\nplain alternative\r\n"
                 "--alt\r\nContent-Type: text/html\r\n\r\n<p>shown</p>\r\n--alt--") +
        BodyPart("Content-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n",
                 "JVBERi0=") +
        BodyPart("Content-Type: application/octet-stream\r\n", "raw") +
        BodyPart("Content-Type: audio/mpeg\r\n", "ID3") +
        BodyPart("Content-Type: text/plain; name=\"log.txt\"\r\nContent-Disposition: inline; filename=\"log.txt\"\r\n",
                 "log line") +
        BodyPart("Content-Type: text/calendar\r\n", "BEGIN:VCALENDAR") +
        BodyPart("Content-Type: message/rfc822\r\n", inner) +
        BodyPart("Content-Type: image/gif\r\n", "GIF89a"));
    Load(message);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"report.pdf", "5", "application/pdf"},
                                        {"Attachment_1", "3", "application/octet-stream"},
                                        {"Attachment_2.mp3", "3", "audio/mpeg"},
                                        {"log.txt", "8", "text/plain"},
                                        {"Attachment_3.ics", "15", "text/calendar"},
                                        {"Attachment_4.eml", std::to_string(inner.size()), "message/rfc822"},
                                        {"inner.csv", "3", "text/csv"},  // inside the message: as before
                                        {"Embeded_1.gif", "6", "image/gif"}}));
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(ReadFile(work_ / "out" / "report.pdf"), "%PDF-");
    EXPECT_EQ(ReadFile(work_ / "out" / "Attachment_2.mp3"), "ID3");
    EXPECT_EQ(ReadFile(work_ / "out" / "Attachment_4.eml"), inner);

    // The part shown as the body is not listed, also when it names a file; a second one is.
    Load(Multipart(BodyPart("Content-Type: text/plain; name=\"a.txt\"\r\n", "shown") +
                   BodyPart("Content-Type: text/plain; name=\"b.txt\"\r\n", "listed")));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"b.txt", "6", "text/plain"}}));
    Load("Subject: x\r\nContent-Type: text/plain; name=\"note.txt\"\r\n\r\nshown\r\n");
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(view_->AttachmentPaneVisible());
    // A message that is only a PDF shows the placeholder and lists the PDF.
    Load("Subject: x\r\nContent-Type: application/pdf; name=\"only.pdf\"\r\n\r\n%PDF\r\n");
    EXPECT_EQ(Rows(), (std::vector<Row>{{"only.pdf", "6", "application/pdf"}}));
    EXPECT_TRUE(view_->AttachmentPaneVisible());
}

// A branch of the body's multipart/alternative that is no other form of the text (a meeting
// invitation in text/calendar above all, data of any other type) is listed with a name; the
// other forms of the text are not.
TEST_F(AttachmentsTest, AnAlternativeThatIsNoFormOfTheTextIsListed) {
    const std::string invitation = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR";
    for (const char* shown : {"text/html", "text/plain"}) {
        SCOPED_TRACE(shown);
        Load(Multipart(BodyPart(
            "Content-Type: multipart/alternative; boundary=\"alt\"\r\n",
            "--alt\r\nContent-Type: text/plain\r\n\r\nplain form\r\n"
            "--alt\r\nContent-Type: text/enriched\r\n\r\n<bold>rich form</bold>\r\n" +
                std::string(std::string_view(shown) == "text/html" ? "--alt\r\nContent-Type: text/html\r\n\r\n<p>shown</p>\r\n"
                                                                    : "") +
                "--alt\r\nContent-Type: text/calendar; method=REQUEST; charset=utf-8\r\n\r\n" + invitation +
                "\r\n--alt\r\nContent-Type: application/pdf\r\n\r\n%PDF\r\n--alt--")));
        EXPECT_EQ(Rows(), (std::vector<Row>{{"Attachment_1.ics", std::to_string(invitation.size()), "text/calendar"},
                                            {"Attachment_2.pdf", "4", "application/pdf"}}));
        ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
        ui_.dialogs.answers.push_back(Dialogs::Answer::Yes);
        Do(&TfrmEmailView::SaveAll1Click);
        EXPECT_EQ(ReadFile(work_ / "out" / "Attachment_1.ics"), invitation);
    }
}

// Every leaf that is not the body, another form of it, or inside a listed message has an
// item with a name, text parts too; nothing the message carries is out of reach.
TEST_F(AttachmentsTest, EveryOtherLeafHasANamedItemInTreeOrder) {
    const std::string forwarded = "Subject: fwd\r\nContent-Type: text/html\r\n\r\n<p>forwarded</p>";
    const std::string message = Multipart(
        BodyPart("Content-Type: multipart/alternative; boundary=\"alt\"\r\n",
                 "--alt\r\nContent-Type: text/plain\r\n\r\nplain form\r\n"
                 "--alt\r\nContent-Type: text/html\r\n\r\n<p>shown</p>\r\n--alt--") +
        BodyPart("Content-Type: text/plain\r\n", "-- list footer") +
        BodyPart("Content-Type: text/enriched\r\n", "<bold>rich</bold>") +
        BodyPart("", "") +                                             // stray: nothing to list
        BodyPart("Content-Type: text/plain\r\n", "") +                 // an empty text: nothing either
        BodyPart("Content-Type: application/gzip\r\nContent-Disposition: attachment\r\n", "gz") +
        BodyPart("Content-Type: message/rfc822; name=\"forwarded.eml\"\r\n", forwarded));
    Load(message);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Attachment_1.txt", "14", "text/plain"},
                                        {"Attachment_2.txt", "17", "text/enriched"},  // text without a suffix of its own
                                        {"Attachment_3.gz", "2", "application/gzip"},
                                        {"forwarded.eml", std::to_string(forwarded.size()), "message/rfc822"}}));
    // The sizes were measured; the decoded bytes are not kept in the window.
    for (int i = 0; i < view_->Message()->MessagePart().PartCount(); ++i)
        EXPECT_EQ(view_->Message()->MessagePart().PartAt(i)->DecodedLines().Data().capacity(),
                  std::string().capacity()) << i;

    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(ReadFile(work_ / "out" / "Attachment_3.gz"), "gz");
    EXPECT_EQ(ReadFile(work_ / "out" / "forwarded.eml"), forwarded);
    EXPECT_FALSE(fs::exists(work_ / "out" / "Attachment.txt"));

    // A text shown beside an HTML part in a mixed message: the HTML part is the body (HTML
    // is preferred), the text is listed.
    Load(Multipart(BodyPart("Content-Type: text/html\r\n", "<p>page</p>") +
                   BodyPart("Content-Type: text/plain\r\n", "beside")));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Attachment_1.txt", "6", "text/plain"}}));
}

// A delivery report shows its explanation; the status and the returned message are listed,
// and what is inside the returned message goes with it.
TEST_F(AttachmentsTest, ADeliveryReportListsItsStatusAndTheReturnedMessage) {
    const std::string returned =
        "Subject: returned\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n"
        "--in\r\nContent-Type: text/plain\r\n\r\nhello\r\n--in\r\nContent-Type: text/html\r\n\r\n<p>hello</p>\r\n--in--";
    const std::string status =
        "Reporting-MTA: dns; mx.example.com\r\n\r\nFinal-Recipient: rfc822; bob@example.com\r\nStatus: 5.1.1";
    Load("From: mailer-daemon@example.com\r\nContent-Type: multipart/report; report-type=delivery-status; "
         "boundary=\"b1\"\r\n\r\n" +
         BodyPart("Content-Type: text/plain\r\n", "The mailbox does not exist.") +
         BodyPart("Content-Type: message/delivery-status\r\n", status) +
         BodyPart("Content-Type: message/rfc822\r\n", returned) + "--b1--\r\n");
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{"Attachment_1.txt", std::to_string(status.size()), "message/delivery-status"}));
    EXPECT_EQ(rows[1], (Row{"Attachment_2.eml", std::to_string(returned.size()), "message/rfc822"}));
    EXPECT_EQ(view_->ActivePage(), "Text");
}

// A caption of any length: the list shows its start and its end, Save As proposes the
// whole name as far as a file name may go.
TEST_F(AttachmentsTest, AHugeNameIsShownCutAndProposedWhole) {
    const std::string stem(1000000, 'n');
    Load(Multipart(BodyPart("Content-Type: text/plain\r\n", "body") +
                   BodyPart("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" + stem +
                                ".pdf\"\r\n",
                            "%PDF")));
    const QString shown = List()->topLevelItem(0)->text(0);
    EXPECT_LE(shown.size(), 100);
    EXPECT_TRUE(shown.startsWith(QString(50, QLatin1Char('n')) ));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("nnn.pdf")));
    Focus(0);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "chosen.pdf").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.saveRequests.back().fileName, std::string(251, 'n') + ".pdf");
    EXPECT_EQ(ReadFile(work_ / "out" / "chosen.pdf"), "%PDF");
}

TEST_F(AttachmentsTest, SinglePartImageIsItsOwnItemAndPlainMessagesHideThePane) {
    TfrmEmailView& image = Load("Subject: x\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n");
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Embeded_1.gif", "6", "image/gif"}}));
    EXPECT_TRUE(image.AttachmentPaneVisible());

    TfrmEmailView& plain = Load("Subject: x\r\nContent-Type: text/plain\r\n\r\nJust text.\r\n");
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(plain.AttachmentPaneVisible());
}

// ------------------------------------------------------------------ the list: the store

TEST_F(AttachmentsTest, ListsTheStoreIndexAfterTheParts) {
    const std::string message = Multipart(BodyPart(
        "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"part.txt\"\r\n", "from the part"));
    const std::string index =
        "pic.png\timage/png\t2048\r\n"
        "=?ISO-8859-1?Q?caf=E9.txt?=\ttext/plain\t4\n"
        " =?ISO-8859-1?Q?x?=\r"
        "\r\n"
        "whole line without tabs\r\n"
        "a\tb\tc\textra\r\n";
    Load(message, &index, {{0, "PNG"}, {1, "caf\xE9"}, {2, "blank"}, {3, "empty line"}, {4, "whole"}, {5, "abc"}});
    const std::vector<Row> expected = {
        {"part.txt", "13", "text/plain"},
        {"pic.png", "2048", "image/png"},
        {"caf\xC3\xA9.txt", "4", "text/plain"},  // decoded without conversion, shown as Windows-1252
        {" =?ISO-8859-1?Q?x?=", "", ""},
        {"", "", ""},
        {"whole line without tabs", "", ""},
        {"a", "c", "b"},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_TRUE(view_->AttachmentPaneVisible());

    // The file written carries the name as shown (UTF-8), not the stored Windows-1252 bytes.
    Focus(2);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{TempFolder().string() + "/caf\xC3\xA9.txt"});
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.saveRequests.back().fileName, "caf\xC3\xA9.txt");
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(ReadFile(work_ / "out" / "caf\xC3\xA9.txt"), "caf\xE9");
    EXPECT_FALSE(fs::exists(work_ / "out" / "caf\xE9.txt"));
}

TEST_F(AttachmentsTest, StoreEdgeShapes) {
    const std::string message = "Subject: x\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    const struct {
        const char* what;
        std::string index;
        size_t items;
    } cases[] = {
        {"empty index", "", 0},
        {"final line end adds nothing", "a\tt\t1\r\n", 1},
        {"a NUL ends the text", std::string("a\tt\t1\r\nb\0c\r\nd\r\n", 15), 2},
        {"lone CRs and LFs", "a\rb\nc", 3},
    };
    for (const auto& c : cases) {
        Load(message, &c.index);
        EXPECT_EQ(Rows().size(), c.items) << c.what;
        EXPECT_EQ(view_->AttachmentPaneVisible(), c.items > 0) << c.what;
    }
    // No index stream, a file that is no compound file, a folder in the store's place.
    MakeStore(work_ / "msg" / "noindex.ATT", "", {{0, "x"}}, false);
    Load(message, nullptr, {}, "noindex.cwm");
    EXPECT_TRUE(Rows().empty());
    WriteFile(work_ / "msg" / "junk.ATT", "not a compound file");
    Load(message, nullptr, {}, "junk.cwm");
    EXPECT_TRUE(Rows().empty());
    fs::create_directories(work_ / "msg" / "folder.ATT");
    Load(message, nullptr, {}, "folder.cwm");
    EXPECT_TRUE(Rows().empty());
    // The store of a name without an extension, and of a name with two dots.
    const std::string one = "one\tt\t1";
    Load(message, &one, {{0, "1"}}, "noext");
    EXPECT_EQ(Rows().size(), 1u);
    Load(message, &one, {{0, "1"}}, "two.dots.cwm");  // the store is "two.dots.ATT"
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(AttachmentsTest, SixteenIndexLinesUseStreamsUpToHexF) {
    std::string index;
    std::vector<std::pair<int, std::string>> streams;
    for (int i = 0; i < 16; ++i) {
        index += "f" + std::to_string(i) + "\tt\t1\r\n";
        streams.push_back({i, "content " + std::to_string(i)});
    }
    Load("Subject: x\r\n\r\nbody\r\n", &index, streams);
    ASSERT_EQ(Rows().size(), 16u);
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ReadFile(work_ / "out" / ("f" + std::to_string(i))), "content " + std::to_string(i));
}

TEST_F(AttachmentsTest, TheStoreStaysLockedWhileTheWindowExists) {
    const std::string index = "a.txt\ttext/plain\t3\r\n";
    Load("Subject: x\r\n\r\nbody\r\n", &index, {{0, "abc"}});
    const std::string store = (work_ / "msg" / "m.ATT").string();
    EXPECT_EQ(docfile::OpenStorageFile(store, docfile::STGM_READWRITE | docfile::STGM_SHARE_EXCLUSIVE), nullptr);
    view_.reset();
    EXPECT_NE(docfile::OpenStorageFile(store, docfile::STGM_READWRITE | docfile::STGM_SHARE_EXCLUSIVE), nullptr);
}

// ------------------------------------------------------------------ exact bytes

// A few megabytes attached as base64 (encoded by coreutils), an empty part, a large and an
// empty store stream: every file written holds exactly the expected bytes.
TEST_F(AttachmentsTest, OpenedAndSavedFilesHoldExactlyTheDecodedBytes) {
    const fs::path raw = work_ / "raw.bin";
    WriteFile(raw, RandomBytes(3 * 1024 * 1024 + 5, 11));
    RunTool("base64 -w 76 " + Quoted(raw) + " > " + Quoted(work_ / "raw.b64"));
    RunTool("base64 -d " + Quoted(work_ / "raw.b64") + " > " + Quoted(work_ / "expected.bin"));
    const std::string expected = ReadFile(work_ / "expected.bin");
    const std::string storeBytes = RandomBytes(2 * 1024 * 1024 + 3, 12);

    std::string encoded = ReadFile(work_ / "raw.b64");
    std::string body;
    for (char c : encoded) body += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string message = Multipart(
        BodyPart("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"big.bin\"\r\n",
                 body) +
        BodyPart("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"empty.bin\"\r\n",
                 ""));
    const std::string index = "stored.bin\tapplication/octet-stream\t2097155\r\nnothing.bin\ttext/plain\t0\r\n";
    Load(message, &index, {{0, storeBytes}, {1, ""}});
    ASSERT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows()[0].size, std::to_string(expected.size()));

    // Save All
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string() + "/");
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_TRUE(ReadFile(work_ / "out" / "big.bin") == expected);
    EXPECT_TRUE(fs::exists(work_ / "out" / "empty.bin"));
    EXPECT_EQ(fs::file_size(work_ / "out" / "empty.bin"), 0u);
    EXPECT_TRUE(ReadFile(work_ / "out" / "stored.bin") == storeBytes);
    EXPECT_TRUE(fs::exists(work_ / "out" / "nothing.bin"));
    EXPECT_EQ(fs::file_size(work_ / "out" / "nothing.bin"), 0u);

    // Open, twice each: store items are read from their start again, parts decoded again.
    for (int round = 0; round < 2; ++round) {
        for (int row : {0, 2, 1, 3}) {
            Focus(row);
            Do(&TfrmEmailView::RzListView1DblClick);
        }
    }
    EXPECT_TRUE(ErrorTexts().empty());
    ASSERT_EQ(opener_.opened.size(), 8u);
    const std::string temp = TempFolder().string() + "/";
    EXPECT_EQ(opener_.opened[4], temp + "big.bin");
    EXPECT_EQ(opener_.opened[5], temp + "stored.bin");
    EXPECT_TRUE(ReadFile(temp + "big.bin") == expected);
    EXPECT_TRUE(ReadFile(temp + "stored.bin") == storeBytes);
    EXPECT_EQ(fs::file_size(temp + "empty.bin"), 0u);
    EXPECT_EQ(fs::file_size(temp + "nothing.bin"), 0u);

    // Save As
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "chosen.bin").string());
    Focus(2);
    Do(&TfrmEmailView::Save1Click);
    EXPECT_TRUE(ReadFile(work_ / "out" / "chosen.bin") == storeBytes);
}

// Open, Save As and Save All write what the sender attached: the transfer encoding undone
// and the charset left alone, so that a spreadsheet finds its byte-order mark and a detached
// checksum still matches; "Size" is the size of that. The body is shown converted.
TEST_F(AttachmentsTest, AttachmentsAreWrittenWithTheBytesTheSenderAttached) {
    const std::string csv = "\xFF\xFE" + Utf16Le(QStringLiteral("name,qty\r\nJürgen,1\r\n"));
    const std::string latin1 = "Gr\xFC\xDF" "e aus K\xF6ln";
    const std::string contract = "Price: 5\x80\r\nSigned.";
    const std::string checksum =
        QCryptographicHash::hash(QByteArray::fromStdString(contract), QCryptographicHash::Sha256).toHex().toStdString() +
        "  contract.txt\n";
    Load(Multipart(
        BodyPart("Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                 "Sch=F6n.") +
        BodyPart("Content-Type: text/csv; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"list.csv\"\r\n",
                 Base64(csv)) +
        BodyPart("Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                 "Content-Disposition: attachment; filename=\"greeting.txt\"\r\n",
                 "Gr=FC=DFe aus K=F6ln") +
        BodyPart("Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: 8bit\r\n"
                 "Content-Disposition: attachment; filename=\"contract.txt\"\r\n",
                 contract) +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"contract.txt.sha256\"\r\n",
                 checksum)));
    EXPECT_EQ(FindIn<QPlainTextEdit>(*view_, "edText")->toPlainText().toStdString(), "Schön.");
    EXPECT_EQ(Rows(), (std::vector<Row>{{"list.csv", std::to_string(csv.size()), "text/csv"},
                                        {"greeting.txt", std::to_string(latin1.size()), "text/plain"},
                                        {"contract.txt", std::to_string(contract.size()), "text/plain"},
                                        {"contract.txt.sha256", std::to_string(checksum.size()), "text/plain"}}));

    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(ReadFile(work_ / "out" / "list.csv"), csv);
    EXPECT_EQ(ReadFile(work_ / "out" / "greeting.txt"), latin1);
    EXPECT_EQ(ReadFile(work_ / "out" / "contract.txt"), contract);
    RunTool("cd " + Quoted(work_ / "out") + " && sha256sum --quiet -c contract.txt.sha256");

    Focus(0);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(ReadFile(TempFolder() / "list.csv"), csv);
    Focus(1);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "chosen.txt").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ReadFile(work_ / "out" / "chosen.txt"), latin1);
    EXPECT_TRUE(ErrorTexts().empty());
}

// What was decoded to write an item out is let go once it is written, so that Save All of
// many large items holds no more than one of them at a time.
TEST_F(AttachmentsTest, DecodedBytesAreLetGoOnceAnItemIsWritten) {
    std::string parts;
    for (int i = 0; i < 3; ++i) {
        parts += BodyPart("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                          "Content-Disposition: attachment; filename=\"part" + std::to_string(i) + ".bin\"\r\n",
                          Base64(RandomBytes(1024 * 1024, 30 + i)));
    }
    TfrmEmailView& view = Load(Multipart(parts));
    const std::vector<const mime::TMimePart*> listed = EmailViewTestAccess::ListedParts(view);
    ASSERT_EQ(listed.size(), 3u);
    const auto held = [&] {
        size_t bytes = 0;
        for (const mime::TMimePart* part : listed) bytes += part->DecodedLines().Data().capacity();
        return bytes;
    };
    EXPECT_LT(held(), 1024u);  // measured for the list, not kept

    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(Entries(work_ / "out").size(), 3u);
    EXPECT_LT(held(), 1024u);
    Focus(0);
    Do(&TfrmEmailView::RzListView1DblClick);
    Focus(1);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "chosen.bin").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(fs::file_size(work_ / "out" / "chosen.bin"), 1024u * 1024u);
    EXPECT_LT(held(), 1024u);
    EXPECT_TRUE(ErrorTexts().empty());
}

// A forwarded message lives in the nested part of its message/rfc822 part, whose own body
// is empty: the item carries the embedded message as it stands in the file.
TEST_F(AttachmentsTest, AForwardedMessageIsWrittenAsItStandsInTheFile) {
    // The line end before the next delimiter line is the delimiter's, not the message's.
    const std::string named = "From: x@example.com\r\nSubject: inner \r\n\r\nline with a trailing blank \r\n-- \r\nend";
    const std::string unnamed = "Subject: second\r\n\r\nsecond text";
    const std::string encoded = "Subject: encoded\r\n\r\nencoded text\r\n";
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\n", "The body.") +
        BodyPart("Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"fwd.eml\"\r\n",
                 named) +
        // Blank lines before the embedded header are not part of it.
        BodyPart("Content-Type: message/rfc822\r\nContent-Disposition: attachment\r\n",
                 "\r\n \r\n" + unnamed) +
        // Some mailers encode the embedded message; the file gets it decoded.
        BodyPart("Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"encoded.eml\"\r\n",
                 QByteArray::fromStdString(encoded).toBase64().toStdString()));
    Load(message);
    EXPECT_EQ(Rows(), (std::vector<Row>{{"fwd.eml", std::to_string(named.size()), "message/rfc822"},
                                        {"Attachment_1.eml", std::to_string(unnamed.size()), "message/rfc822"},
                                        {"encoded.eml", std::to_string(encoded.size()), "message/rfc822"}}));

    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(ReadFile(work_ / "out" / "fwd.eml"), named);
    EXPECT_EQ(ReadFile(work_ / "out" / "Attachment_1.eml"), unnamed);
    EXPECT_EQ(ReadFile(work_ / "out" / "encoded.eml"), encoded);

    Focus(0);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{TempFolder().string() + "/fwd.eml"});
    EXPECT_EQ(ReadFile(TempFolder() / "fwd.eml"), named);
    Focus(1);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "chosen.eml").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.saveRequests.back().fileName, "Attachment_1.eml");
    EXPECT_EQ(ReadFile(work_ / "out" / "chosen.eml"), unnamed);
    EXPECT_TRUE(ErrorTexts().empty());
}

// ------------------------------------------------------------------ parts past the limits

// The library splits a message into at most 10,000 parts. What lies past the last of them
// (here the last six of 10,005 attachments) is one item, "Rest of message.txt", that opens
// and saves those lines exactly as the message holds them; "Size" is the size of that. A
// forwarded message that is the last part is listed whole, though the library did not
// split it.
TEST_F(AttachmentsTest, ThePartsPastThePartLimitAreListedAsTheRestOfTheMessage) {
    const auto attachment = [](int i) {
        return BodyPart("Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"f" +
                            std::to_string(i) + ".bin\"\r\n",
                        "data " + std::to_string(i));
    };
    std::string parts = BodyPart("Content-Type: text/plain\r\n", "The body.");
    const std::string forwarded = "Subject: fwd\r\n\r\nforwarded text";
    for (int i = 0; i < 10005; ++i) {
        parts += i == 9998 ? BodyPart("Content-Type: message/rfc822\r\nContent-Disposition: attachment; "
                                      "filename=\"fwd.eml\"\r\n",
                                      forwarded)
                           : attachment(i);
    }
    const std::string message = Multipart(parts);
    // The body and 9,999 attachments are parts; the rest runs from the delimiter line before
    // the next attachment to the closing delimiter line, line ends included.
    const std::string rest = message.substr(message.find(attachment(9999)));
    ASSERT_TRUE(rest.starts_with("--b1\r\n") && rest.ends_with("--b1--\r\n"));
    Load(message);
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows[9997], (Row{"f9997.bin", "9", "application/octet-stream"}));
    EXPECT_EQ(rows[9998], (Row{"fwd.eml", std::to_string(forwarded.size()), "message/rfc822"}));
    EXPECT_EQ(view_->Message()->MessagePart().PartAt(9999)->UnsplitBy(), mime::TSplitLimit::Parts);
    EXPECT_EQ(rows[9999], (Row{"Rest of message.txt", std::to_string(rest.size()), "multipart/mixed"}));
    EXPECT_EQ(FindIn<QPlainTextEdit>(*view_, "edText")->toPlainText().toStdString(), "The body.");

    Focus(9999);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "rest.txt").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.saveRequests.back().fileName, "Rest of message.txt");
    EXPECT_EQ(ReadFile(work_ / "out" / "rest.txt"), rest);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{TempFolder().string() + "/Rest of message.txt"});
    EXPECT_EQ(ReadFile(TempFolder() / "Rest of message.txt"), rest);
    Focus(9998);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "fwd.eml").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ReadFile(work_ / "out" / "fwd.eml"), forwarded);
    EXPECT_TRUE(ErrorTexts().empty());
}

// Parts nested deeper than 200 levels are not split: the lines of the part at the limit are
// an item of their own, after what was listed above them, as they stand. Two such items
// save under two names.
TEST_F(AttachmentsTest, WhatLiesPastTheNestingLimitIsListedAsTheRestOfTheMessage) {
    std::string parts = BodyPart("Content-Type: text/plain\r\n", "The body.");
    std::vector<std::string> rests;
    for (const std::string chain : {"x", "y"}) {
        // 205 levels of multipart below the root, the innermost holding a file; no boundary
        // begins with another.
        std::string opening, closing;
        for (int level = 1; level <= 205; ++level) {
            const std::string boundary = chain + std::to_string(level) + "_";
            opening += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n";
            closing = "\r\n--" + boundary + "--" + closing;
        }
        const std::string deepest =
            "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"deep.txt\"\r\n\r\ndeep " + chain;
        parts += BodyPart("Content-Type: application/pdf; name=\"" + chain + ".pdf\"\r\n", "%PDF") + "--b1\r\n" +
                 opening + deepest + closing + "\r\n";
        // The multipart at level 200 keeps its lines from the one after its first delimiter
        // line to its closing delimiter line.
        const std::string first = "--" + chain + "200_\r\n";
        const std::string last = "--" + chain + "200_--\r\n";
        const size_t from = parts.find(first) + first.size();
        rests.push_back(parts.substr(from, parts.find(last) + last.size() - from));
    }
    Load(Multipart(parts));
    EXPECT_EQ(Rows(), (std::vector<Row>{{"x.pdf", "4", "application/pdf"},
                                        {"Rest of message.txt", std::to_string(rests[0].size()), "multipart/mixed"},
                                        {"y.pdf", "4", "application/pdf"},
                                        {"Rest of message.txt", std::to_string(rests[1].size()), "multipart/mixed"}}));
    ASSERT_NE(rests[0].find("deep x"), std::string::npos);
    EXPECT_EQ(FindIn<QPlainTextEdit>(*view_, "edText")->toPlainText().toStdString(), "The body.");

    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(Entries(work_ / "out"),
              (std::set<std::string>{"x.pdf", "y.pdf", "Rest of message.txt", "Rest of message (2).txt"}));
    EXPECT_EQ(ReadFile(work_ / "out" / "Rest of message.txt"), rests[0]);
    EXPECT_EQ(ReadFile(work_ / "out" / "Rest of message (2).txt"), rests[1]);
}

// A million empty parts in 7 MB: 10,000 of them are parts, which list nothing, and the
// rest is one item (bench_viewer_load measures the memory this takes).
TEST_F(AttachmentsTest, AMillionEmptyPartsOpenWithTheRestAsOneItem) {
    std::string parts;
    for (int i = 0; i < 1000000; ++i) parts += "--b1\r\n\r\n";
    Load(Multipart(parts));
    const size_t rest = (1000000 - 10000) * std::string_view("--b1\r\n\r\n").size() + std::string_view("--b1--\r\n").size();
    EXPECT_EQ(Rows(), (std::vector<Row>{{"Rest of message.txt", std::to_string(rest), "multipart/mixed"}}));
    EXPECT_EQ(FindIn<QPlainTextEdit>(*view_, "edText")->toPlainText().toStdString(), "(message text is empty)");
}

// ------------------------------------------------------------------ opening

TEST_F(AttachmentsTest, OpeningWritesAPrivateCopyAndHandsItToTheDesktop) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n", "first") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment\r\n", "unnamed") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../../escape.txt\"\r\n", "evil") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"..\"\r\n", "dots"));
    Load(message);

    // No focused item: nothing at all, not even the cursor.
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_TRUE(opener_.opened.empty());
    EXPECT_TRUE(ui_.cursor.shapes.empty() ||
                ui_.cursor.shapes.back() == Cursor::Shape::Default);
    const size_t shapesBefore = ui_.cursor.shapes.size();
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(ui_.cursor.shapes.size(), shapesBefore);

    const std::string temp = TempFolder().string() + "/";
    const struct { int row; std::string file, content; } cases[] = {
        {0, "notes.txt", "first"},
        {1, "Attachment_1.txt", "unnamed"},
        {2, "escape.txt", "evil"},        // only the plain name, inside the private folder
        {3, "Attachment.txt", "dots"},    // a caption that reduces to nothing
    };
    for (const auto& c : cases) {
        opener_.opened.clear();
        ui_.cursor.shapes.clear();
        Focus(c.row);
        Do(&TfrmEmailView::RzListView1DblClick);
        ASSERT_EQ(opener_.opened, std::vector<std::string>{temp + c.file}) << c.row;
        EXPECT_EQ(ReadFile(temp + c.file), c.content);
        EXPECT_EQ(ui_.cursor.shapes, (std::vector<Cursor::Shape>{Cursor::Shape::HourGlass, Cursor::Shape::Default}));
    }
    EXPECT_FALSE(fs::exists(work_ / "escape.txt"));
    EXPECT_FALSE(fs::exists(work_ / "tmp" / "escape.txt"));
    struct stat info {};
    ASSERT_EQ(::lstat(TempFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(AttachmentsTest, OpeningFailuresShowAnErrorAndRestoreTheCursor) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n", "aaa"));
    const std::string index = "gone.pdf\tapplication/pdf\t10\r\n";
    Load(message, &index, {});  // the index line has no stream
    ASSERT_EQ(Rows().size(), 2u);
    const std::string temp = TempFolder().string() + "/";

    // The desktop refuses: the copy stays.
    opener_.answer = false;
    Focus(0);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"A call to an OS function failed."});
    EXPECT_EQ(ReadFile(temp + "a.txt"), "aaa");
    EXPECT_EQ(ui_.cursor.current, Cursor::Shape::Default);

    // A store item without its stream: an error naming it, nothing written, nothing opened.
    opener_.opened.clear();
    ui_.dialogs.boxes.clear();
    Focus(1);
    Do(&TfrmEmailView::RzListView1DblClick);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_NE(ErrorTexts()[0].find("\"gone.pdf\""), std::string::npos) << ErrorTexts()[0];
    EXPECT_FALSE(fs::exists(temp + "gone.pdf"));
    EXPECT_TRUE(opener_.opened.empty());
    EXPECT_EQ(ui_.cursor.current, Cursor::Shape::Default);
}

// ------------------------------------------------------------------ saving

TEST_F(AttachmentsTest, PopupEnablesSaveAsOnlyForAFocusedItem) {
    Load(Multipart(BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n", "a")));
    QMenu* menu = FindIn<QMenu>(*view_, "pmuAttachements");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    Do(&TfrmEmailView::pmuAttachementsPopup);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
    Focus(0);
    Do(&TfrmEmailView::pmuAttachementsPopup);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isEnabled());
}

TEST_F(AttachmentsTest, SaveAsProposesThePlainNameAndWritesTheChosenFile) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"dir\\\\report.txt\"\r\n", "report") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment\r\n", "unnamed"));
    const std::string index = "gone.pdf\tapplication/pdf\t10\r\n";
    Load(message, &index, {});

    // Cancel: nothing written, cursor untouched.
    Focus(0);
    Do(&TfrmEmailView::Save1Click);
    ASSERT_EQ(ui_.dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(ui_.dialogs.saveRequests[0].filter, "All Files (*.*)|*.*");
    EXPECT_EQ(ui_.dialogs.saveRequests[0].fileName, "report.txt");
    EXPECT_TRUE(ui_.cursor.shapes.empty());
    EXPECT_TRUE(fs::is_empty(work_ / "out"));

    // A new file: written without a question.
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "r.txt").string());
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ReadFile(work_ / "out" / "r.txt"), "report");
    EXPECT_TRUE(ui_.dialogs.questions.empty());
    EXPECT_EQ(ui_.cursor.shapes, (std::vector<Cursor::Shape>{Cursor::Shape::HourGlass, Cursor::Shape::Default}));

    // An unnamed part proposes the name the list gives it.
    Focus(1);
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.saveRequests.back().fileName, "Attachment_1.txt");

    // Failures: a target that cannot be created, a store item without its stream.
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "missing" / "x.txt").string());
    Focus(0);
    Do(&TfrmEmailView::Save1Click);
    ui_.dialogs.saveAnswers.push_back((work_ / "out" / "gone.pdf").string());
    Focus(2);
    Do(&TfrmEmailView::Save1Click);
    ASSERT_EQ(ErrorTexts().size(), 2u);
    EXPECT_EQ(ErrorTexts()[0], "Cannot create file \"" + (work_ / "out" / "missing" / "x.txt").string() +
                                   "\". No such file or directory.");
    EXPECT_NE(ErrorTexts()[1].find("\"gone.pdf\""), std::string::npos);
    EXPECT_FALSE(fs::exists(work_ / "out" / "gone.pdf"));
    EXPECT_EQ(ui_.cursor.current, Cursor::Shape::Default);
}

TEST_F(AttachmentsTest, SaveAsAsksBeforeReplacingAFile) {
    Load(Multipart(BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"report.txt\"\r\n",
                            "new")));
    const fs::path target = work_ / "out" / "report.txt";
    WriteFile(target, "edited by the user");
    Focus(0);
    // "No": back to the dialog, which the user then cancels; the file stays.
    ui_.dialogs.saveAnswers.push_back(target.string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::No);
    Do(&TfrmEmailView::Save1Click);
    ASSERT_EQ(ui_.dialogs.questions.size(), 1u);
    EXPECT_EQ(ui_.dialogs.questions[0].text, "report.txt already exists.\nDo you want to replace it?");
    EXPECT_FALSE(ui_.dialogs.questions[0].withCancel);
    // The dialog comes back in the folder the user chose, with the name.
    ASSERT_EQ(ui_.dialogs.saveRequests.size(), 2u);
    EXPECT_EQ(ui_.dialogs.saveRequests[1].fileName, target.string());
    EXPECT_EQ(ReadFile(target), "edited by the user");

    // "Yes": replaced.
    ui_.dialogs.saveAnswers.push_back(target.string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::Yes);
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.questions.size(), 2u);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_TRUE(ErrorTexts().empty());
}

TEST_F(AttachmentsTest, SaveAllAsksOnceAboutFilesInTheFolder) {
    Load(Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"report.txt\"\r\n", "one") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n", "two") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"new.txt\"\r\n", "three")));
    const fs::path out = work_ / "out";
    const auto reset = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        WriteFile(out / "report.txt", "edited report");
        WriteFile(out / "report (2).txt", "older copy");
        WriteFile(out / "notes.txt", "edited notes");
        ui_.dialogs.questions.clear();
    };
    const auto files = [&] {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(out)) found[entry.path().filename().string()] = ReadFile(entry.path());
        return found;
    };

    // Cancel: nothing written.
    reset();
    ui_.dialogs.folderAnswers.push_back(out.string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::Cancel);
    Do(&TfrmEmailView::SaveAll1Click);
    ASSERT_EQ(ui_.dialogs.questions.size(), 1u);
    EXPECT_TRUE(ui_.dialogs.questions[0].withCancel);
    const std::string& question = ui_.dialogs.questions[0].text;
    EXPECT_NE(question.find("report.txt\n"), std::string::npos) << question;
    EXPECT_NE(question.find("notes.txt\n"), std::string::npos) << question;
    EXPECT_EQ(question.find("new.txt"), std::string::npos) << question;
    EXPECT_EQ(files(), (std::map<std::string, std::string>{
                           {"report.txt", "edited report"}, {"report (2).txt", "older copy"}, {"notes.txt", "edited notes"}}));

    // No: the files stay, the attachments take the next free names.
    reset();
    ui_.dialogs.folderAnswers.push_back(out.string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::No);
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(ui_.dialogs.questions.size(), 1u);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"report.txt", "edited report"},
                                                           {"report (2).txt", "older copy"},
                                                           {"notes.txt", "edited notes"},
                                                           {"report (3).txt", "one"},
                                                           {"notes (2).txt", "two"},
                                                           {"new.txt", "three"}}));

    // Yes: replaced.
    reset();
    ui_.dialogs.folderAnswers.push_back(out.string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::Yes);
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(files(), (std::map<std::string, std::string>{{"report.txt", "one"},
                                                           {"report (2).txt", "older copy"},
                                                           {"notes.txt", "two"},
                                                           {"new.txt", "three"}}));
    EXPECT_TRUE(ErrorTexts().empty());
}

// A store that loses its second half while the window holds it open: the read fails halfway
// through the stream. The user's file that "Yes" was to replace stays as it was, and no
// partial file is left in the folder, nor for a file that did not exist before.
TEST_F(AttachmentsTest, AWriteThatFailsHalfwayLeavesTheUsersFileAndNoPartialOne) {
    const std::string index = "big.bin\tapplication/octet-stream\t2097152\r\n";
    Load("Subject: x\r\n\r\nbody\r\n", &index, {{0, RandomBytes(2 * 1024 * 1024, 40)}});
    const fs::path store = work_ / "msg" / "m.ATT";
    fs::resize_file(store, fs::file_size(store) / 2);
    const fs::path out = work_ / "out";
    WriteFile(out / "big.bin", "the user's own file");

    Focus(0);
    ui_.dialogs.saveAnswers.push_back((out / "big.bin").string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::Yes);
    Do(&TfrmEmailView::Save1Click);
    ASSERT_EQ(ui_.dialogs.questions.size(), 1u);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Stream read error."});
    EXPECT_EQ(ReadFile(out / "big.bin"), "the user's own file");
    EXPECT_EQ(Entries(out), std::set<std::string>{"big.bin"});

    fs::remove(out / "big.bin");
    ui_.dialogs.folderAnswers.push_back(out.string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(ErrorTexts().size(), 2u);
    EXPECT_TRUE(fs::is_empty(out));
}

// Save All into a folder where the names are symbolic links, one leading out of the folder
// and one leading nowhere: the question names the links, and "Yes" replaces the links
// themselves; nothing outside the folder is written or made.
TEST_F(AttachmentsTest, SaveAllReplacesLinksInTheFolderNotWhatTheyLeadTo) {
    Load(Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"report.txt\"\r\n", "report") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"new.txt\"\r\n", "new")));
    const fs::path out = work_ / "out";
    WriteFile(work_ / "victim.txt", "keep me");
    fs::create_symlink("../victim.txt", out / "report.txt");
    fs::create_symlink("../nowhere.txt", out / "new.txt");
    ui_.dialogs.folderAnswers.push_back(out.string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::Yes);
    Do(&TfrmEmailView::SaveAll1Click);
    ASSERT_EQ(ui_.dialogs.questions.size(), 1u);
    EXPECT_NE(ui_.dialogs.questions[0].text.find("report.txt\n"), std::string::npos);
    EXPECT_NE(ui_.dialogs.questions[0].text.find("new.txt\n"), std::string::npos);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(ReadFile(work_ / "victim.txt"), "keep me");
    EXPECT_FALSE(fs::exists(work_ / "nowhere.txt"));
    for (const auto& [name, content] : {std::pair{"report.txt", "report"}, std::pair{"new.txt", "new"}}) {
        EXPECT_FALSE(fs::is_symlink(out / name)) << name;
        EXPECT_EQ(ReadFile(out / name), content) << name;
    }
}

// Control characters of a name (a line break, a terminal escape) become "_" in the file
// written, the name proposed and the question asked.
TEST_F(AttachmentsTest, ControlCharactersInANameBecomeUnderscores) {
    Load(Multipart(BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment;\r\n"
                            " filename*=utf-8''ctl%01%07%1B%5B31m%0D%0Aname%7F.txt\r\n",
                            "data")));
    const std::string clean = "ctl___[31m__name_.txt";
    const fs::path out = work_ / "out";
    ui_.dialogs.folderAnswers.push_back(out.string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(Entries(out), std::set<std::string>{clean});

    ui_.dialogs.folderAnswers.push_back(out.string());
    Do(&TfrmEmailView::SaveAll1Click);  // asks about the file that is there now
    ASSERT_EQ(ui_.dialogs.questions.size(), 1u);
    EXPECT_NE(ui_.dialogs.questions[0].text.find("    " + clean + "\n"), std::string::npos) << ui_.dialogs.questions[0].text;

    Focus(0);
    Do(&TfrmEmailView::Save1Click);
    EXPECT_EQ(ui_.dialogs.saveRequests.back().fileName, clean);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{TempFolder().string() + "/" + clean});
}

TEST_F(AttachmentsTest, SaveAllWritesEveryItemIntoTheChosenFolder) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"same.txt\"\r\n", "first") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"/etc/x/../same.txt\"\r\n", "second") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../up.txt\"\r\n", "up"));
    TfrmEmailView& view = Load(message);

    // Cancel: nothing.
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_EQ(ui_.dialogs.folderTitles, std::vector<std::string>{"Select folder for attachments"});
    EXPECT_TRUE(fs::is_empty(work_ / "out"));

    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_TRUE(ui_.dialogs.questions.empty());
    // Both arrive: the second under the next free name.
    EXPECT_EQ(ReadFile(work_ / "out" / "same.txt"), "first");
    EXPECT_EQ(ReadFile(work_ / "out" / "same (2).txt"), "second");
    EXPECT_EQ(ReadFile(work_ / "out" / "up.txt"), "up");
    EXPECT_FALSE(fs::exists(work_ / "up.txt"));
    EXPECT_TRUE(ui_.cursor.shapes.empty());
    (void)view;
}

// Captions that name no file inside the folder (empty, "..", a path that ends in a folder)
// get a name of their own each, and Save All goes on; a name too long for the file system
// is shortened.
TEST_F(AttachmentsTest, SaveAllGivesEveryItemAFileInsideTheFolder) {
    const auto attachment = [](const std::string& fileName, const std::string& body) {
        return BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment" +
                            (fileName.empty() ? std::string() : "; filename=\"" + fileName + "\"") + "\r\n",
                        body);
    };
    const std::string longStem(300, 'x');
    Load(Multipart(attachment("one.txt", "1") + attachment("", "unnamed") + attachment("..", "dots") +
                   attachment("a/..", "parent") + attachment("sub/", "folder") + attachment("Attachment.txt", "named") +
                   attachment("/", "root") + attachment(".", "dot") + attachment(longStem + ".pdf", "long") +
                   attachment("three.txt", "3")));
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"one.txt", "1"},
        {"Attachment_1.txt", "unnamed"},  // the name the list gives it
        {"Attachment (2).txt", "dots"},   // "Attachment.txt" is another item's name
        {"Attachment (3).txt", "parent"},
        {"Attachment (4).txt", "folder"},
        {"Attachment.txt", "named"},
        {"Attachment (5).txt", "root"},
        {"Attachment (6).txt", "dot"},
        {std::string(251, 'x') + ".pdf", "long"},
        {"three.txt", "3"},
    };
    for (const auto& [file, content] : expected) EXPECT_EQ(ReadFile(work_ / "out" / file), content) << file;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(work_ / "out")) ++files;
    EXPECT_EQ(files, expected.size());
    EXPECT_FALSE(fs::exists(work_ / "sub"));
    EXPECT_FALSE(fs::exists(work_ / "a"));
}

TEST_F(AttachmentsTest, SaveAllStopsAtTheFirstFailureKeepingWhatWasWritten) {
    const std::string message = Multipart(
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"one.txt\"\r\n", "1") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"two.txt\"\r\n", "2") +
        BodyPart("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"three.txt\"\r\n", "3"));
    Load(message);
    fs::create_directories(work_ / "out" / "two.txt");
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    ui_.dialogs.answers.push_back(Dialogs::Answer::Yes);  // replace it
    Do(&TfrmEmailView::SaveAll1Click);
    // A folder stands where the second file would go.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"Cannot create file \"" + (work_ / "out" / "two.txt").string() +
                                                     "\". Is a directory."});
    EXPECT_EQ(ReadFile(work_ / "out" / "one.txt"), "1");
    EXPECT_FALSE(fs::exists(work_ / "out" / "three.txt"));

    // A store item without its stream ends the loop the same way, naming the item.
    fs::remove_all(work_ / "out");
    fs::create_directories(work_ / "out");
    ui_.dialogs.boxes.clear();
    const std::string index = "kept.txt\tt\t1\r\ngone.txt\tt\t1\r\nafter.txt\tt\t1\r\n";
    Load("Subject: x\r\n\r\nbody\r\n", &index, {{0, "k"}, {2, "a"}});
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    ASSERT_EQ(ErrorTexts().size(), 1u);
    EXPECT_NE(ErrorTexts()[0].find("\"gone.txt\""), std::string::npos);
    EXPECT_EQ(ReadFile(work_ / "out" / "kept.txt"), "k");
    EXPECT_FALSE(fs::exists(work_ / "out" / "gone.txt"));
    EXPECT_FALSE(fs::exists(work_ / "out" / "after.txt"));

    // An empty list asks nothing.
    ui_.dialogs.folderTitles.clear();
    Load("Subject: x\r\n\r\nbody\r\n", nullptr, {}, "plain.cwm");
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ui_.dialogs.folderTitles.empty());
}

// ------------------------------------------------------------------ the example

TEST_F(AttachmentsTest, TheWelcomeExampleListsItsAttachments) {
    const fs::path examples = fs::path(CWM_SOURCE_DIR) / "examples";
    for (const char* name : {"welcome.cwm", "welcome.ATT", "welcome.bcc"}) fs::copy_file(examples / name, work_ / "msg" / name);
    view_ = std::make_unique<TfrmEmailView>();
    view_->LoadMessageFile((work_ / "msg" / "welcome.cwm").string());
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].type, "image/png");
    EXPECT_EQ(rows[1], (Row{"notes.txt", rows[1].size, "text/plain"}));
    EXPECT_EQ(rows[2], (Row{"fruit.csv", rows[2].size, "text/csv"}));
    EXPECT_EQ(rows[3], (Row{"stored-readme.txt", "23", "text/plain"}));
    EXPECT_EQ(rows[4].size, "49");
    ui_.dialogs.folderAnswers.push_back((work_ / "out").string());
    Do(&TfrmEmailView::SaveAll1Click);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(fs::file_size(work_ / "out" / "stored-readme.txt"), 23u);
    Focus(1);
    Do(&TfrmEmailView::RzListView1DblClick);
    EXPECT_EQ(opener_.opened, std::vector<std::string>{TempFolder().string() + "/notes.txt"});
}

}  // namespace
