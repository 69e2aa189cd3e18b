// Recording fakes for the viewer's dialogs, cursor and opener: they answer from queues and
// keep every question asked and every file opened, so tests see what a user would have seen.
#pragma once

#include "viewer/common/dialogs.h"
#include "viewer/attachments/opener.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

struct RecordedBox {
    std::string text;
    std::string caption;
    Dialogs::Icon icon;
};

struct RecordedList {
    mime::TLineList lines;
    std::string caption;
};

class RecordingDialogs : public Dialogs {
public:
    void MessageBox(const std::string& text, const std::string& caption, Icon icon) override {
        boxes.push_back({text, caption, icon});
    }
    void ListBox(const mime::TLineList& lines, const std::string& caption) override {
        lists.push_back({lines, caption});
    }
    Answer Question(const std::string& text, const std::string& caption, bool withCancel) override {
        questions.push_back({text, caption, withCancel});
        if (answers.empty()) return Dialogs::Question(text, caption, withCancel);
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<std::string> SaveFileDialog(const std::string& filter, const std::string& fileName) override {
        saveRequests.push_back({filter, fileName});
        if (saveAnswers.empty()) return std::nullopt;
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> SelectFolderDialog(const std::string& title) override {
        folderTitles.push_back(title);
        if (folderAnswers.empty()) return std::nullopt;
        auto answer = folderAnswers.front();
        folderAnswers.pop_front();
        return answer;
    }

    struct RecordedQuestion {
        std::string text;
        std::string caption;
        bool withCancel;
    };
    struct SaveRequest {
        std::string filter;
        std::string fileName;
    };
    std::vector<RecordedBox> boxes;
    std::vector<RecordedList> lists;
    std::vector<RecordedQuestion> questions;
    std::vector<SaveRequest> saveRequests;
    std::vector<std::string> folderTitles;
    // Answers in order; an empty queue (or nullopt) is a cancel.
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    // Answers to questions in order; an empty queue gives Cancel, or No without Cancel.
    std::deque<Answer> answers;
};

class RecordingCursor : public Cursor {
public:
    void SetShape(Shape shape) override {
        shapes.push_back(shape);
        current = shape;
    }
    Shape CurrentShape() const override { return current; }

    std::vector<Shape> shapes;
    Shape current = Shape::Default;
};

// Installs both fakes for one test.
struct FakeUi {
    RecordingDialogs dialogs;
    RecordingCursor cursor;
    ScopedDialogs dialogsGuard{dialogs};
    ScopedCursor cursorGuard{cursor};
};

// Keeps the path of every file the desktop was asked to open and answers with answer.
class RecordingOpener : public viewer::Opener {
public:
    bool Open(const std::string& path) override {
        opened.push_back(path);
        return answer;
    }
    std::vector<std::string> opened;
    bool answer = true;
};
