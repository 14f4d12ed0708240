// The main window's file-open dialog.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

namespace skyledger {

/// A file-open dialog that takes a typed name of an existing file as it stands, with or without
/// an extension; only a name that names no existing file gets the default extension.
class Topendialog : public QFileDialog {
    Q_OBJECT

public:
    explicit Topendialog(QWidget* parent = nullptr);

    /// The file confirmed by the last accepted use of the dialog; empty before.
    [[nodiscard]] QString Chosenfile() const { return chosen_.value(0); }

    void accept() override;

private:
    /// The full name typed into the name field, empty when there is none.
    [[nodiscard]] QString Typedfile() const;

    QStringList chosen_;
};

} // namespace skyledger
