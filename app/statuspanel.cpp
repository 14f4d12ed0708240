/*
 * Keeps the whole text apart from what the label shows. Settext stores it, and Showfitting elides
 * it in the middle to the current content width, again after every resize, with the whole text in
 * the tooltip only when it was cut. Both size hints ask only for an ellipsis's width, so a long
 * text never widens the layout.
 */
#include "statuspanel.h"

#include <QResizeEvent>

namespace skyledger {

Tstatuspanel::Tstatuspanel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // With an ignored horizontal policy, the layout may give the panel any width, even less than
    // its hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void Tstatuspanel::Settext(const QString& text)
{
    fulltext_ = text;
    Showfitting();
}

QSize Tstatuspanel::sizeHint() const
{
    // Returning the minimum keeps the text out of the width the layout asks for.
    return minimumSizeHint();
}

QSize Tstatuspanel::minimumSizeHint() const
{
    // As high as a line of text; as narrow as an ellipsis, whatever the text.
    const int frame = 2 * frameWidth() + 2 * margin();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + frame, fontMetrics().height() + frame};
}

void Tstatuspanel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The base handler runs first, so contentsRect() already has the new width when the text is
    // fitted.
    Showfitting();
}

void Tstatuspanel::Showfitting()
{
    const QString shown = fontMetrics().elidedText(fulltext_, Qt::ElideMiddle, contentsRect().width());
    setText(shown);
    // An empty tooltip removes any earlier one once the text fits again.
    setToolTip(shown == fulltext_ ? QString() : fulltext_);
}

} // namespace skyledger
