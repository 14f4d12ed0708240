/*
 * Shows the program's help page in a non-modal window filled by a QTextBrowser; Showcontext moves
 * to a topic's anchor and brings the window to the front.
 */
#include "helpwindow.h"

#include <QTextBrowser>
#include <QVBoxLayout>

namespace skyledger {

Thelpwindow::Thelpwindow(const QUrl& helpfile, QWidget* parent)
    : QDialog(parent), helpfile_(helpfile), browser_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("Helpwindow"));
    setWindowTitle(QStringLiteral("Skyledgerconverter Help"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(false);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(560, 480);
}

void Thelpwindow::Showcontext(int context)
{
    QUrl topic = helpfile_;
    // Context 100 gives the fragment "context100", so the browser shows helpfile_#context100.
    topic.setFragment(QStringLiteral("context%1").arg(context));
    browser_->setSource(topic);
    show();
    raise();
    activateWindow();
}

} // namespace skyledger
