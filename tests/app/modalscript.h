// Answers the modal dialogs and message boxes of a window under test, in order, and records the
// message boxes together with the window's status text. Keep the script in the test's scope: its
// timer stops when it goes.
#pragma once

#include "tests/support/modalanswerer.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace skyledger::test {

/// What a message box showed.
struct Shownbox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QString status;  // the window's status text at that moment, when a probe is set
};

class Modalscript {
public:
    using Step = Modalanswerer::Answer;

    /// The next modal widget is answered by `step`.
    Modalscript& Then(Step step)
    {
        answerer_.Then(std::move(step));
        return *this;
    }

    /// The next modal widget must be a message box: record it and press its OK button.
    Modalscript& Thenokbox()
    {
        return Then([this](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr) {
                answerer_.Report("not a message box: " + widget->windowTitle().toStdString());
                Modalanswerer::Close(widget);
                return;
            }
            boxes_.push_back({box->windowTitle(), box->text(), box->icon(),
                              statusprobe_ ? statusprobe_() : QString()});
            box->button(QMessageBox::Ok)->click();
        });
    }

    /// Message boxes record the window's status text through `probe`.
    void Probestatus(std::function<QString()> probe) { statusprobe_ = std::move(probe); }

    [[nodiscard]] const std::vector<Shownbox>& Boxes() const { return boxes_; }
    [[nodiscard]] bool Done() const { return answerer_.Allanswered(); }
    /// Modal widgets that no step expected, or that a step could not answer; they were closed.
    [[nodiscard]] const std::vector<std::string>& Unexpected() const { return answerer_.Unexpected(); }

private:
    Modalanswerer answerer_;
    std::vector<Shownbox> boxes_;
    std::function<QString()> statusprobe_;
};

} // namespace skyledger::test
