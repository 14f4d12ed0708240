// The main window's status line.
#pragma once

#include <QLabel>
#include <QString>

namespace skyledger {

/// One line of text, centred. A text wider than the panel is shown elided in the middle, with
/// the whole text in the tooltip; the text never makes the panel, or the window, wider.
/// Set the text with Settext(); QLabel::text() is what the panel shows.
class Tstatuspanel : public QLabel {
    Q_OBJECT

public:
    explicit Tstatuspanel(QWidget* parent = nullptr);

    void Settext(const QString& text);
    /// The whole text, as set.
    [[nodiscard]] const QString& Fulltext() const noexcept { return fulltext_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Showfitting();

    QString fulltext_;
};

} // namespace skyledger
