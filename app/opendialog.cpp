#include "opendialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace skyledger {

Topendialog::Topendialog(QWidget* parent) : QFileDialog(parent)
{
    connect(this, &QFileDialog::filesSelected, this, [this](const QStringList& files) { chosen_ = files; });
}

QString Topendialog::Typedfile() const
{
    // The dialog's own name field; a dialog of the desktop has none.
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr || edit->text().isEmpty()) {
        return {};
    }
    return directory().absoluteFilePath(edit->text());
}

void Topendialog::accept()
{
    // The dialog appends the default extension to every name typed without one, and its list
    // selects the file of that longer name. A file that exists under the name as typed is taken
    // as it stands.
    const QString typed = Typedfile();
    if (typed.isEmpty() || !QFileInfo(typed).isFile()) {
        QFileDialog::accept();
        return;
    }
    const QString suffix = defaultSuffix();
    setDefaultSuffix(QString());
    selectFile(typed);  // in place of what the list selected
    QFileDialog::accept();
    setDefaultSuffix(suffix);
}

} // namespace skyledger
