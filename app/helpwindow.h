// The in-program help: a window that shows the help page shipped inside the program.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QTextBrowser;

namespace skyledger {

class Thelpwindow : public QDialog {
    Q_OBJECT

public:
    /// Help context 100, the page's first topic.
    static constexpr int Firsttopic = 100;

    explicit Thelpwindow(const QUrl& helpfile, QWidget* parent = nullptr);

    /// Shows the window with the topic of help context `context` ("context<number>" anchor).
    void Showcontext(int context);

    [[nodiscard]] QTextBrowser& Browser() const noexcept { return *browser_; }

private:
    QUrl helpfile_;
    QTextBrowser* browser_;
};

} // namespace skyledger
