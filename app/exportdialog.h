// File > "Export to Database...": a connection dialog (MariaDB/MySQL, PostgreSQL or SQLite) that
// tests the connection and loads the window's records on a worker thread, with progress and a
// Cancel that leaves the database as it was. The last connections are remembered, never with
// their passwords.
#pragma once

#include "db/databaseload.h"
#include "db/dburl.h"
#include "db/loadoptions.h"
#include "import/launchstore.h"

#include <QDialog>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QThread;
class QToolButton;

namespace skyledger {

class Windowplaces;

inline constexpr std::string_view Connectionsfilename = "connections.ini";
inline constexpr std::size_t Rememberedconnections = 8;

/// A remembered connection: its fields (never the password) and the timeout it was used with.
struct Savedconnection {
    Dbfields fields;
    std::chrono::seconds timeout = Loadoptions{}.timeout;

    friend bool operator==(const Savedconnection&, const Savedconnection&) = default;
};

/// The remembered connections of `file`, the last one used first.
[[nodiscard]] std::vector<Savedconnection> Readconnections(const std::filesystem::path& file);

/// Puts `connection` first in `file`, without its password, dropping an older entry of the same
/// fields and the ones beyond Rememberedconnections. Throws Filefailure.
void Rememberconnection(const std::filesystem::path& file, Savedconnection connection);

/// The libpq words for TLS that the dialog offers; empty is the library's default.
inline constexpr std::string_view Sslmodes[] = {"", "disable", "prefer", "require", "verify-ca", "verify-full"};

enum class Exportresult { Done, Cancelled };

class Exportdialog : public QDialog {
    Q_OBJECT

public:
    /// `settingsfolder` holds the remembered connections (empty: the working folder).
    Exportdialog(const Launchstore& store, std::filesystem::path settingsfolder, QWidget* parent = nullptr);
    /// Cancels a running export and waits for its worker (a connection test: until it ends).
    ~Exportdialog() override;

    /// The connection as the fields stand; an SQLite file named without a folder lies in the
    /// relative folder. Throws Urlerror for a port that is not a number.
    [[nodiscard]] Dbfields Fields() const;
    void Setfields(const Dbfields& fields);
    /// Where Test Connection and Export go: the fields' URL with the password. Throws Urlerror.
    [[nodiscard]] Dburl Url() const;
    /// The load's options as the fields stand: the timeout.
    [[nodiscard]] Loadoptions Options() const;
    void Settimeout(std::chrono::seconds timeout);

    /// The folder an SQLite file named without a folder goes into (the default: the home folder).
    void Setrelativefolder(const QString& folder);
    /// Where the Browse buttons' folders are remembered; null (the default) remembers nothing.
    void Setplaces(Windowplaces* places) noexcept { places_ = places; }
    /// What the dialog says now (status line), and what the last export did.
    [[nodiscard]] QString Statustext() const;
    [[nodiscard]] const QString& Resulttext() const noexcept { return result_; }

    /// The buttons' work, callable directly. Each starts its work on a worker thread and returns
    /// at once: a connection test says in the status line how it went; an export shows a progress
    /// dialog over this dialog with the records sent and Cancel, and accepts the dialog when the
    /// load succeeded. Workended follows either.
    void Testconnection();
    void Exportnow();
    /// A connection test or an export runs.
    [[nodiscard]] bool Working() const noexcept { return worker_ != nullptr; }

    /// Close and Esc: not while a connection test or an export runs (an export's Cancel is in its
    /// progress dialog).
    void reject() override;

signals:
    /// A connection test or an export ended; its outcome shows in the status line.
    void Workended();
    /// From the worker thread: the records sent so far.
    void Exportsent(qulonglong count);
    /// From the worker thread: every record was sent, the load adds its indexes.
    void Exportfinishing();

private:
    void Kindchanged();
    /// The user chose another kind: the other server's port, socket and remembered entry go.
    void Kindchosen();
    void Recentchosen(int index);
    void Showfullname();
    void Browsedatabase();
    void Browsecertificates();
    /// Grows the dialog when its contents (a long message) need more room than it has.
    void Fitcontents();
    void Setstatus(const QString& text, bool failure);

    struct Work;
    template <typename Body>
    void Startwork(std::shared_ptr<Work> work, Body body);
    /// The work of the fields as they stand, or null after the status says what is wrong with them.
    std::shared_ptr<Work> Newwork(bool isexport);
    void Endwork();

    const Launchstore& store_;
    std::filesystem::path connectionsfile_;
    std::vector<Savedconnection> recent_;
    QString result_;
    QString relativefolder_;
    Windowplaces* places_ = nullptr;
    int shownkind_ = -1;     // the kind the fields are for
    int previouskind_ = -1;  // the one before

    QComboBox* recentbox_ = nullptr;
    QComboBox* kind_ = nullptr;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* database_ = nullptr;
    QLabel* databaselabel_ = nullptr;
    QLineEdit* socket_ = nullptr;
    QToolButton* browsedatabase_ = nullptr;
    QLabel* fullname_ = nullptr;
    QComboBox* sslmode_ = nullptr;
    QLineEdit* sslrootcert_ = nullptr;
    QToolButton* browsecertificates_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* export_ = nullptr;

    QThread* worker_ = nullptr;  // runs work_
    std::shared_ptr<Work> work_;
    std::unique_ptr<QProgressDialog> progress_;  // while an export runs
};

} // namespace skyledger
