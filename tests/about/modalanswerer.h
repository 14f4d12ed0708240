// Answers the modal boxes and dialogs that code under test opens, one planned answer per
// dialog in order, and records what each one showed. Lives in the test's scope.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

namespace skyledger::testing {

struct Seendialog {
    QString kind; // "message", "file" or the class name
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

    /// Plans the answer to the next dialog that opens.
    Modalanswerer& Then(Answer answer)
    {
        answers_.push_back(std::move(answer));
        return *this;
    }

    [[nodiscard]] const std::vector<Seendialog>& Seen() const { return seen_; }
    [[nodiscard]] bool Allanswered() const { return answers_.empty(); }

    /// Clicks the message box button with this caption.
    static Answer Click(const QString& caption)
    {
        return [caption](QWidget* widget) {
            const auto* box = qobject_cast<QMessageBox*>(widget);
            for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>{}) {
                if (button->text() == caption) {
                    button->click();
                    return;
                }
            }
            widget->close();
        };
    }

    /// Types `name` into a file dialog and accepts it.
    static Answer Save(const QString& name)
    {
        return [name](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog) {
                widget->close();
                return;
            }
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
        };
    }

    static Answer Cancel()
    {
        return [](QWidget* widget) {
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->reject();
            else
                widget->close();
        };
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || (handled_ && handled_.data() == modal))
            return;
        handled_ = modal;
        seen_.push_back(Describe(modal));
        if (answers_.empty()) {
            Cancel()(modal); // unplanned: close it so the test fails instead of hanging
            return;
        }
        const Answer answer = std::move(answers_.front());
        answers_.pop_front();
        answer(modal);
    }

    static Seendialog Describe(QWidget* widget)
    {
        Seendialog seen{
            QString::fromLatin1(widget->metaObject()->className()), widget->windowTitle(), {}, {}};
        if (const auto* box = qobject_cast<QMessageBox*>(widget)) {
            seen.kind = QStringLiteral("message");
            seen.text = box->text();
            for (const QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
        } else if (qobject_cast<QFileDialog*>(widget)) {
            seen.kind = QStringLiteral("file");
        }
        return seen;
    }

    QTimer timer_;
    std::deque<Answer> answers_;
    std::vector<Seendialog> seen_;
    QPointer<QWidget> handled_;
};

} // namespace skyledger::testing
