// File > "Export to Database...": a connection dialog (MariaDB/MySQL, PostgreSQL or SQLite) that
// tests the connection and loads the window's records on a worker thread, with progress and a
// Cancel that leaves the database as it was. The last connections are remembered, never with
// their passwords.
#pragma once

#include "db/databaseload.h"
#include "db/dburl.h"
#include "import/launchstore.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skyledger {

inline constexpr std::string_view Connectionsfilename = "connections.ini";
inline constexpr std::size_t Rememberedconnections = 8;

/// The remembered connections of `file`, the last one used first (passwords are never there).
[[nodiscard]] std::vector<Dbfields> Readconnections(const std::filesystem::path& file);

/// Puts `fields` first in `file`, without its password, dropping an equal older entry and the
/// ones beyond Rememberedconnections. Throws Filefailure.
void Rememberconnection(const std::filesystem::path& file, Dbfields fields);

enum class Exportresult { Done, Cancelled };

/// Loads every record of `store` into the database of `url` on a worker thread while a progress
/// dialog over `parent` shows the records sent and offers Cancel; the window's events go on.
/// Throws what the load throws (Dbfailure, Filefailure, Urlerror).
Exportresult Runexport(QWidget* parent, const Launchstore& store, const Dburl& url);

class Exportdialog : public QDialog {
    Q_OBJECT

public:
    /// `settingsfolder` holds the remembered connections (empty: the working folder).
    Exportdialog(const Launchstore& store, std::filesystem::path settingsfolder, QWidget* parent = nullptr);

    /// The connection as the fields stand. Throws Urlerror for a port that is not a number.
    [[nodiscard]] Dbfields Fields() const;
    void Setfields(const Dbfields& fields);
    /// What the dialog says now (status line), and what the last export did.
    [[nodiscard]] QString Statustext() const;
    [[nodiscard]] const QString& Resulttext() const noexcept { return result_; }

    /// The buttons' work, callable directly.
    void Testconnection();
    void Exportnow();

private:
    void Kindchanged();
    void Recentchosen(int index);
    void Setstatus(const QString& text, bool failure);
    [[nodiscard]] Dburl Url() const;

    const Launchstore& store_;
    std::filesystem::path connectionsfile_;
    std::vector<Dbfields> recent_;
    QString result_;

    QComboBox* recentbox_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* database_ = nullptr;
    QLabel* databaselabel_ = nullptr;
    QLineEdit* socket_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace skyledger
