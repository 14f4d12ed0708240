// Answers the modal dialogs and message boxes of a window under test, in order, from a timer
// that looks for the active modal widget. Keep the script in the test's scope: its timer stops
// when it goes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace skyledger::testing {

/// What a message box showed.
struct Shownbox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QString status;  // the window's status text at that moment, when a probe is set
};

class Modalscript {
public:
    using Step = std::function<void(QWidget*)>;

    Modalscript()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }

    Modalscript(const Modalscript&) = delete;
    Modalscript& operator=(const Modalscript&) = delete;

    /// The next modal widget is answered by `step`.
    Modalscript& Then(Step step)
    {
        steps_.push_back(std::move(step));
        return *this;
    }

    /// The next modal widget must be a message box: record it and press its OK button.
    Modalscript& Thenokbox()
    {
        return Then([this](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr) {
                unexpected_.push_back("not a message box: " + widget->windowTitle().toStdString());
                Close(widget);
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
    [[nodiscard]] bool Done() const { return steps_.empty(); }
    /// Modal widgets that no step expected; they were closed.
    [[nodiscard]] const std::vector<std::string>& Unexpected() const { return unexpected_; }

    /// Types `name` into a file dialog's name field and accepts it.
    static void Acceptfile(QWidget* widget, const QString& name)
    {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The name field ignores selectFile() while it has focus, and a file still selected in
        // the list from an earlier use would be taken instead of the typed name.
        edit->clearFocus();
        dialog->selectFile(name);
        edit->setText(name);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept reads the name field
    }

    static void Close(QWidget* widget)
    {
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            dialog->reject();
        } else {
            widget->close();
        }
    }

private:
    void Answer()
    {
        QWidget* widget = QApplication::activeModalWidget();
        if (widget == nullptr) {
            return;
        }
        if (widget == answering_) {
            // A step that left its dialog open would hang the test: close it and say so.
            if (answered_.elapsed() > 5000) {
                unexpected_.push_back("still open after its step: " + widget->windowTitle().toStdString());
                answering_ = nullptr;
                Close(widget);
            }
            return;
        }
        answering_ = widget;
        answered_.start();
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            // A dialog that is shown again (the window keeps its file dialogs) is answered anew.
            QObject::connect(dialog, &QDialog::finished, dialog, [this] { answering_ = nullptr; },
                             Qt::SingleShotConnection);
        }
        if (steps_.empty()) {
            const auto* box = qobject_cast<QMessageBox*>(widget);
            unexpected_.push_back(widget->windowTitle().toStdString() + ": " +
                                  (box != nullptr ? box->text().toStdString()
                                                  : std::string(widget->metaObject()->className())));
            Close(widget);
            return;
        }
        // The step runs after this timer event, so that a box it opens in turn is answered too.
        QTimer::singleShot(0, widget, [widget, step = std::move(steps_.front())] { step(widget); });
        steps_.pop_front();
    }

    QTimer timer_;
    std::deque<Step> steps_;
    QPointer<QWidget> answering_;
    QElapsedTimer answered_;
    std::vector<Shownbox> boxes_;
    std::vector<std::string> unexpected_;
    std::function<QString()> statusprobe_;
};

} // namespace skyledger::testing
