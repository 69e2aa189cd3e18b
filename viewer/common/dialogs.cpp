/*
 * Qt-backed message boxes, questions, list boxes, file and folder dialogs, and the wait cursor,
 * behind the Dialogs and Cursor interfaces. AppDialogs and AppCursor return a substitute installed
 * through two file-level pointers by ScopedDialogs or ScopedCursor; otherwise they return a Qt
 * object built on first use. Box texts pass through FittingBoxText before Qt lays them out.
 * RunHandler turns an escaping exception into the error box shown through AppDialogs, so a
 * substitute sees that box too.
 */
#include "viewer/common/dialogs.h"

#include "viewer/common/qtext.h"
#include "viewer/common/showlistbox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include <climits>
#include <exception>

namespace {


// A box opened while a modal dialog is up gets that dialog as its parent, so it stacks above it.
// Otherwise the parent is the active window, which is null when no window of the program is
// active.
QWidget* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

// "All Files (*.*)|*.*" -> "All Files (*)": on this file system "*.*" would miss names
// without a dot, so it means every file here.
QString QtFilter(const std::string& filter) {
    // Pieces alternate between label and patterns; an odd last piece is dropped by the i + 1
    // bound. A label's own "(...)" is cut only when "(" is not its first character. The patterns,
    // joined by blanks, go in new parentheses, and the filters are joined by ";;".
    const QStringList pieces = ToQ(filter).split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        QString label = pieces[i];
        const qsizetype paren = label.lastIndexOf(QLatin1Char('('));
        if (paren > 0 && label.endsWith(QLatin1Char(')'))) label = label.left(paren).trimmed();
        QStringList patterns = pieces[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        out << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

// The text of a box cut so that the box stays within the screen: a line past
// kBoxLineCharacters characters ends in "…", and the lines that would take the box past the
// screen's height are left out, a last line "…" in their place. A label lays out the whole
// of its text before it shows: a megabyte took seconds and made a box far taller than any
// screen.
QString FittingBoxText(const QString& text, QWidget* parent) {
    constexpr qsizetype kBoxLineCharacters = 500;
    // The room the text may take: the screen but for the caption, the margins and the
    // buttons; measured at the narrowest width a box wraps its text at.
    constexpr int kNarrowestText = 300, kFrameAndButtons = 200;
    const QChar ellipsis(0x2026);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Without a parent, the primary screen is measured. With no screen at all the room is
    // unlimited, and only the cut of long lines applies.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - kFrameAndButtons : INT_MAX;
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    auto heightOf = [&metrics](const QString& line) {
        const QRect bounds(0, 0, kNarrowestText, INT_MAX / 2);
        return metrics.boundingRect(bounds, Qt::TextWordWrap | Qt::TextWrapAnywhere, line).height();
    };
    int height = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString& line = lines[i];
        if (line.size() > kBoxLineCharacters) {
            qsizetype cut = kBoxLineCharacters;
            // Cutting after a high surrogate would leave half a character, so the cut moves one
            // earlier, to 499.
            if (line.at(cut - 1).isHighSurrogate()) --cut;
            line = line.left(cut) + ellipsis;
        }
        height += heightOf(line);
        // One line spacing stays in reserve for the "…" line. The first line is kept whatever its
        // height. With room 800 and spacing 16, the first line that takes the sum past 784 is
        // dropped, along with every line after it.
        if (height > room - metrics.lineSpacing() && i > 0) {  // and a line for the "…"
            lines.resize(i);
            lines << QString(ellipsis);
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

class QtDialogs final : public Dialogs {
public:
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override {
        QMessageBox::Icon qicon = QMessageBox::NoIcon;
        switch (icon) {
        case Icon::None: break;
        case Icon::Information: qicon = QMessageBox::Information; break;
        case Icon::Warning: qicon = QMessageBox::Warning; break;
        case Icon::Error: qicon = QMessageBox::Critical; break;
        }
        QWidget* parent = DialogParent();
        QMessageBox box(qicon, ToQ(caption), FittingBoxText(ToQ(text), parent), QMessageBox::Ok, parent);
        // Plain text, so a "<" in the text is never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    Answer Question(const std::string& text, const std::string& caption, bool withCancel) override {
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        QWidget* parent = DialogParent();
        QMessageBox box(QMessageBox::Warning, ToQ(caption), FittingBoxText(ToQ(text), parent), buttons, parent);
        box.setTextFormat(Qt::PlainText);
        // No is the default button, and Escape gives Cancel or No, so Enter or Escape never
        // answers Yes. Any other result, such as closing the box, maps the same way.
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
        switch (box.exec()) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return withCancel ? Answer::Cancel : Answer::No;
        }
    }

    void ListBox(const mime::TLineList& lines, const std::string& caption) override {
        ShowListBox box(lines, ToQ(caption), DialogParent());
        box.exec();
    }

    std::optional<std::string> SaveFileDialog(const std::string& filter, const std::string& fileName) override {
        QFileDialog dialog(DialogParent());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The caller asks before it replaces a file, so Qt must not ask too.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setNameFilter(QtFilter(filter));
        dialog.selectFile(ToQ(fileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return FromQ(dialog.selectedFiles().constFirst());
    }

    std::optional<std::string> SelectFolderDialog(const std::string& title) override {
        const QString dir = QFileDialog::getExistingDirectory(DialogParent(), ToQ(title));
        // Qt returns an empty path when the user cancels.
        if (dir.isEmpty()) return std::nullopt;
        return FromQ(dir);
    }
};

class QtCursor final : public Cursor {
public:
    void SetShape(Shape shape) override {
        // HourGlass changes an override cursor that is already set instead of stacking another
        // one. Default pops every override cursor on Qt's stack, so it restores the normal cursor
        // however often HourGlass came before.
        if (shape == Shape::HourGlass) {
            if (QGuiApplication::overrideCursor())
                QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
            else
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        }
        shape_ = shape;
    }
    Shape CurrentShape() const override { return shape_; }

private:
    Shape shape_ = Shape::Default;
};

QtDialogs& QtDialogsInstance() { static QtDialogs d; return d; }
QtCursor& QtCursorInstance() { static QtCursor c; return c; }

// Null means the Qt objects are in force.
Dialogs* g_dialogs = nullptr;
Cursor* g_cursor = nullptr;

}  // namespace

Dialogs& AppDialogs() { return g_dialogs ? *g_dialogs : QtDialogsInstance(); }
Cursor& AppCursor() { return g_cursor ? *g_cursor : QtCursorInstance(); }

// Each guard keeps the pointer it replaced, so nested guards unwind correctly when they are
// destroyed in reverse order.
ScopedDialogs::ScopedDialogs(Dialogs& substitute) : previous_(g_dialogs) { g_dialogs = &substitute; }
ScopedDialogs::~ScopedDialogs() { g_dialogs = previous_; }
ScopedCursor::ScopedCursor(Cursor& substitute) : previous_(g_cursor) { g_cursor = &substitute; }
ScopedCursor::~ScopedCursor() { g_cursor = previous_; }

std::string ErrorBoxText(const std::string& what) {
    std::string text = what;
    // Bytes are compared as unsigned, so a text ending in a UTF-8 letter (0x80 and up) gets a
    // stop. "Error 5" gets one, because '5' sorts after '.', while "Failed!" and "(see log)" do
    // not.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void ShowExceptionBox(const std::string& what) {
    AppDialogs().MessageBox(ErrorBoxText(what), kApplicationTitle, Dialogs::Icon::Error);
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowExceptionBox(e.what());
    } catch (...) {
        ShowExceptionBox("Unexpected error");
    }
}
