// Answers the modal dialogs and message boxes that code under test opens, one planned answer per
// dialog in order, from a timer that looks for the active modal widget, and records what each one
// showed. Keep it in the test's scope: its timer stops when it goes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace skyledger::test {

/// What a modal widget showed when it was found.
struct Seendialog {
    QString kind;  // "message", "file" or the class name
    QString title;
    QString text;
    QStringList buttons;
};

class Modalanswerer {
public:
    using Answer = std::function<void(QWidget*)>;

    Modalanswerer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    Modalanswerer(const Modalanswerer&) = delete;
    Modalanswerer& operator=(const Modalanswerer&) = delete;

    /// Plans the answer to the next modal widget that opens.
    Modalanswerer& Then(Answer answer)
    {
        answers_.push_back(std::move(answer));
        return *this;
    }

    /// Every modal widget found so far, planned or not.
    [[nodiscard]] const std::vector<Seendialog>& Seen() const { return seen_; }
    [[nodiscard]] bool Allanswered() const { return answers_.empty(); }
    /// Modal widgets that no answer expected, or that stayed open after theirs; they were closed.
    [[nodiscard]] const std::vector<std::string>& Unexpected() const { return unexpected_; }
    /// For an answer that finds a widget it cannot answer.
    void Report(std::string problem) { unexpected_.push_back(std::move(problem)); }

    /// Clicks the message box button with this caption; closes anything else.
    static Answer Click(const QString& caption)
    {
        return [caption](QWidget* widget) {
            const auto* box = qobject_cast<QMessageBox*>(widget);
            for (QAbstractButton* button : box != nullptr ? box->buttons() : QList<QAbstractButton*>{}) {
                if (button->text() == caption) {
                    button->click();
                    return;
                }
            }
            widget->close();
        };
    }

    /// Types `name` into a file dialog and accepts it; closes anything else.
    static Answer Save(const QString& name)
    {
        return [name](QWidget* widget) {
            if (qobject_cast<QFileDialog*>(widget) == nullptr) {
                Close(widget);
                return;
            }
            Acceptfile(widget, name);
        };
    }

    static Answer Cancel() { return Close; }

    /// Types `name` into the name field of `widget`, which must be a file dialog, and accepts it.
    static void Acceptfile(QWidget* widget, const QString& name)
    {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (dialog == nullptr) {
            qFatal("not a file dialog: %s", qPrintable(widget->windowTitle()));
        }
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
    void Poll()
    {
        QWidget* widget = QApplication::activeModalWidget();
        if (widget == nullptr) {
            return;
        }
        if (widget == answering_) {
            // An answer that left its dialog open would hang the test: close it and say so.
            if (answered_.elapsed() > 5000) {
                unexpected_.push_back("still open after its answer: " + widget->windowTitle().toStdString());
                answering_ = nullptr;
                Close(widget);
            }
            return;
        }
        answering_ = widget;
        answered_.start();
        if (auto* dialog = qobject_cast<QDialog*>(widget)) {
            // A dialog that is shown again (a window may keep its file dialogs) is answered anew.
            QObject::connect(dialog, &QDialog::finished, dialog, [this] { answering_ = nullptr; },
                             Qt::SingleShotConnection);
        }
        seen_.push_back(Describe(widget));
        if (answers_.empty()) {
            // Unplanned: close it, so that the test fails instead of hanging.
            const Seendialog& seen = seen_.back();
            const QString shown = seen.kind == QStringLiteral("message")
                                      ? seen.text
                                      : QString::fromLatin1(widget->metaObject()->className());
            unexpected_.push_back((seen.title + QStringLiteral(": ") + shown).toStdString());
            Close(widget);
            return;
        }
        // The answer runs after this timer event, so that a box it opens in turn is answered too.
        QTimer::singleShot(0, widget, [widget, answer = std::move(answers_.front())] { answer(widget); });
        answers_.pop_front();
    }

    static Seendialog Describe(QWidget* widget)
    {
        Seendialog seen{
            QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle(), {}, {}};
        if (const auto* box = qobject_cast<QMessageBox*>(widget)) {
            seen.kind = QStringLiteral("message");
            seen.text = box->text();
            for (const QAbstractButton* button : box->buttons()) {
                seen.buttons << button->text();
            }
        } else if (qobject_cast<QFileDialog*>(widget) != nullptr) {
            seen.kind = QStringLiteral("file");
        }
        return seen;
    }

    QTimer timer_;
    std::deque<Answer> answers_;
    QPointer<QWidget> answering_;
    QElapsedTimer answered_;
    std::vector<Seendialog> seen_;
    std::vector<std::string> unexpected_;
};

} // namespace skyledger::test
