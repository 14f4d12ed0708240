/*
 * Collects the settings of a database connection, checks that connection, or copies every record
 * of the launch store into the database on a worker thread, and remembers connections that worked
 * in a settings file under the settings folder. Fields and Url turn the widgets into a Dburl on
 * the GUI thread. Newwork packs that Dburl into a shared Work, and Startwork runs the body on a
 * QThread. The worker's Exportsent and Exportfinishing signals reach the progress dialog through
 * queued connections, and QThread::finished brings control back to Endwork, which joins the
 * thread, reports the outcome and remembers the connection. Only one Work runs at a time, because
 * both buttons stay disabled from Startwork until Endwork.
 */
#include "exportdialog.h"

#include "app/windowplaces.h"
#include "common/inifile.h"
#include "common/strings.h"
#include "common/textfile.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <string>

namespace skyledger {

namespace {

struct Kindentry {
    Dbkind kind;
    const char* caption;
};
// The position of an entry here is its index in the kind combo box: Fields, Setfields,
// Kindchanged, Kindchosen and Showfullname all index this array with the combo's current index.
constexpr Kindentry Kinds[] = {
    {Dbkind::Mariadb, "MariaDB/MySQL"},
    {Dbkind::Postgresql, "PostgreSQL"},
    {Dbkind::Sqlite, "SQLite"},
};

// The name stored under "Kind" in the connections file. Readconnections maps "postgresql" and
// "sqlite" back, and reads any other value as MariaDB. Sqlite breaks out of the switch so that
// every path returns the same fallback name.
std::string_view Kindname(Dbkind kind)
{
    switch (kind) {
    case Dbkind::Postgresql: return "postgresql";
    case Dbkind::Mariadb: return "mariadb";
    case Dbkind::Sqlite: break;
    }
    return "sqlite";
}

// The explicit length lets a string_view that is not null-terminated be decoded.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Trims blanks and gives UTF-8. Every field goes through this except the password.
std::string Bytes(const QString& text)
{
    return text.trimmed().toStdString();
}

} // namespace

// Reads the sections Connection1, Connection2, and so on, up to Rememberedconnections. It stops at
// the first section without a Kind, so the list ends at a gap. An unreadable file gives an empty
// list. Passwords are never read.
std::vector<Savedconnection> Readconnections(const std::filesystem::path& file)
{
    std::string text;
    if (Readinifile(file, text) != Inireadresult::Read) {
        return {};
    }
    std::vector<Savedconnection> connections;
    for (std::size_t i = 1; i <= Rememberedconnections; ++i) {
        const std::string section = "Connection" + std::to_string(i);
        const std::string kind = Readinivalue(text, section, "Kind");
        if (kind.empty()) {
            break;
        }
        Dbfields fields;
        // Anything that is not "postgresql" or "sqlite" falls back to MariaDB, matching Kindname.
        fields.kind = kind == "postgresql" ? Dbkind::Postgresql : kind == "sqlite" ? Dbkind::Sqlite : Dbkind::Mariadb;
        fields.host = Readinivalue(text, section, "Host");
        const std::string port = Readinivalue(text, section, "Port");
        // Only one to five ASCII digits are parsed, so stoul cannot throw; "3306" gives 3306.
        // Empty or other text gives 0, which Setfields shows as a blank port.
        fields.port = port.size() <= 5 && !port.empty() && std::ranges::all_of(port, Isasciidigit)
                          ? static_cast<unsigned>(std::stoul(port))
                          : 0;
        fields.user = Readinivalue(text, section, "User");
        fields.database = Readinivalue(text, section, "Database");
        fields.socket = Readinivalue(text, section, "Socket");
        const std::string sslmode = Readinivalue(text, section, "Sslmode");
        // An sslmode that is not one of Sslmodes is ignored, and the field keeps the default of
        // Dbfields.
        if (std::ranges::find(Sslmodes, sslmode) != std::end(Sslmodes)) {
            fields.sslmode = sslmode;
        }
        fields.sslrootcert = Readinivalue(text, section, "Sslrootcert");
        Savedconnection connection{std::move(fields)};
        const std::string timeout = Readinivalue(text, section, "Timeout");
        // At most four digits, so stoi cannot overflow: "30" gives 30 s. A value of "0", "abc" or
        // "12345" keeps the timeout the Savedconnection was built with.
        if (!timeout.empty() && timeout.size() <= 4 && std::ranges::all_of(timeout, Isasciidigit) && std::stoi(timeout) > 0) {
            connection.timeout = std::chrono::seconds(std::stoi(timeout));
        }
        connections.push_back(std::move(connection));
    }
    return connections;
}

// The password is cleared first, so it is never written. Stored entries, read back by
// Readconnections, carry no password either, so the equality test below matches a connection
// whether or not a password was typed. The new entry goes to the front, the list is cut to
// Rememberedconnections, and the text is rebuilt from empty: any other section of the file is
// dropped.
void Rememberconnection(const std::filesystem::path& file, Savedconnection connection)
{
    connection.fields.password.clear();
    std::vector<Savedconnection> connections = Readconnections(file);
    std::erase_if(connections, [&](const Savedconnection& c) { return c.fields == connection.fields; });
    connections.insert(connections.begin(), connection);
    if (connections.size() > Rememberedconnections) {
        connections.resize(Rememberedconnections);
    }
    std::string text;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const Dbfields& c = connections[i].fields;
        const std::string section = "Connection" + std::to_string(i + 1);
        text = Writeinivalue(text, section, "Kind", Kindname(c.kind));
        text = Writeinivalue(text, section, "Host", c.host);
        // Port 0 is written as an empty value, which Readconnections reads back as 0.
        text = Writeinivalue(text, section, "Port", c.port == 0 ? std::string() : std::to_string(c.port));
        text = Writeinivalue(text, section, "User", c.user);
        text = Writeinivalue(text, section, "Database", c.database);
        text = Writeinivalue(text, section, "Socket", c.socket);
        text = Writeinivalue(text, section, "Sslmode", c.sslmode);
        text = Writeinivalue(text, section, "Sslrootcert", c.sslrootcert);
        // The timeout is written as whole seconds, which Readconnections parses.
        text = Writeinivalue(text, section, "Timeout", std::to_string(connections[i].timeout.count()));
    }
    Writefileatomically(file, text);
}

/// A connection test or an export on the worker thread; the worker fills in how it ended.
struct Exportdialog::Work {
    // Endwork takes this to choose between the test and export messages.
    bool isexport = false;
    Dburl url;
    Loadoptions options;
    Savedconnection connection;  // remembered once it worked
    // Set on the GUI thread by the cancel button, the progress handlers or the destructor, and
    // polled by the worker between records.
    std::atomic<bool> cancel{false};
    // The worker writes this and failure. Endwork reads them only after QThread::wait, which
    // orders the accesses.
    Exportresult result = Exportresult::Done;
    // Holds any exception that escaped the body; Endwork rethrows it on the GUI thread.
    std::exception_ptr failure;
};

// relativefolder_ starts as the home folder. A SQLite file name without a folder is resolved
// against it in Fields and Showfullname.
Exportdialog::Exportdialog(const Launchstore& store, std::filesystem::path settingsfolder, QWidget* parent)
    : QDialog(parent),
      store_(store),
      connectionsfile_(std::move(settingsfolder) / Connectionsfilename),
      relativefolder_(QDir::homePath())
{
    setObjectName(QStringLiteral("Exportdialog"));
    setWindowTitle(QStringLiteral("Export to Database"));

    const auto line = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    recentbox_ = new QComboBox(this);
    recentbox_->setObjectName(QStringLiteral("Recent"));
    kind_ = new QComboBox(this);
    kind_->setObjectName(QStringLiteral("Kind"));
    for (const Kindentry& entry : Kinds) {
        kind_->addItem(QString::fromLatin1(entry.caption));
    }
    host_ = line("Host");
    port_ = line("Port");
    port_->setInputMask(QString());
    // Five characters is enough for 65535. Fields rejects anything outside 1 to 65535.
    port_->setMaxLength(5);
    user_ = line("User");
    password_ = line("Password");
    password_->setEchoMode(QLineEdit::Password);
    database_ = line("Database");
    socket_ = line("Socket");
    const auto browse = [this](const char* name) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QStringLiteral("Browse…"));
        return button;
    };
    browsedatabase_ = browse("Browsedatabase");
    fullname_ = new QLabel(this);
    fullname_->setObjectName(QStringLiteral("Fullname"));
    fullname_->setWordWrap(true);
    fullname_->setTextFormat(Qt::PlainText);
    fullname_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sslmode_ = new QComboBox(this);
    sslmode_->setObjectName(QStringLiteral("Sslmode"));
    for (const std::string_view mode : Sslmodes) {
        // Each item shows a caption and holds the mode itself as data. Fields reads currentData
        // and Setfields searches by data, so the empty mode works with either.
        sslmode_->addItem(mode.empty() ? QStringLiteral("(the library's default)") : Text(mode), Text(mode));
    }
    sslrootcert_ = line("Sslrootcert");
    sslrootcert_->setPlaceholderText(QStringLiteral("file of the certificate authorities to trust"));
    browsecertificates_ = browse("Browsecertificates");
    timeout_ = new QSpinBox(this);
    timeout_->setObjectName(QStringLiteral("Timeout"));
    // The spin box allows 1 to 3600 seconds. It starts at the default timeout of Loadoptions.
    timeout_->setRange(1, 3600);
    timeout_->setSuffix(QStringLiteral(" s"));
    timeout_->setValue(static_cast<int>(Loadoptions{}.timeout.count()));
    timeout_->setToolTip(QStringLiteral("The longest wait for the server: connecting, an answer, a lock"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Status"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Recent:"), recentbox_);
    form->addRow(QStringLiteral("&Kind:"), kind_);
    form->addRow(QStringLiteral("&Host:"), host_);
    form->addRow(QStringLiteral("P&ort:"), port_);
    form->addRow(QStringLiteral("&User:"), user_);
    form->addRow(QStringLiteral("&Password:"), password_);
    // Kept as a member because Kindchanged renames it between "Database" and "File".
    databaselabel_ = new QLabel(QStringLiteral("&Database:"), this);
    databaselabel_->setBuddy(database_);
    const auto withbutton = [](QLineEdit* edit, QToolButton* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    form->addRow(databaselabel_, withbutton(database_, browsedatabase_));
    form->addRow(QString(), fullname_);
    form->addRow(QStringLiteral("&Socket:"), socket_);
    form->addRow(QStringLiteral("T&LS mode:"), sslmode_);
    form->addRow(QStringLiteral("&CA file:"), withbutton(sslrootcert_, browsecertificates_));
    form->addRow(QStringLiteral("T&imeout:"), timeout_);

    auto* buttons = new QDialogButtonBox(this);
    test_ = buttons->addButton(QStringLiteral("&Test Connection"), QDialogButtonBox::ActionRole);
    test_->setObjectName(QStringLiteral("Testconnection"));
    export_ = buttons->addButton(QStringLiteral("&Export"), QDialogButtonBox::AcceptRole);
    export_->setObjectName(QStringLiteral("Export"));
    export_->setDefault(true);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(test_, &QPushButton::clicked, this, &Exportdialog::Testconnection);
    connect(export_, &QPushButton::clicked, this, &Exportdialog::Exportnow);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);

    // Long messages wrap; the dialog grows to show them whole.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // Item 0 of the recent box is "(new connection)", so box index i stands for recent_[i - 1].
    // Recentchosen relies on that offset.
    recent_ = Readconnections(connectionsfile_);
    recentbox_->addItem(QStringLiteral("(new connection)"));
    for (const Savedconnection& connection : recent_) {
        recentbox_->addItem(Text(Dburltext(connection.fields, false)));
    }
    // activated fires only on a user's choice, so the setCurrentIndex calls in Kindchosen and here
    // do not reload any fields.
    connect(recentbox_, &QComboBox::activated, this, &Exportdialog::Recentchosen);
    // Kindchanged follows every index change, including changes made by code. Kindchosen follows
    // only a user's pick, and Qt sends it after currentIndexChanged, so Kindchosen sees the kind
    // as already updated.
    connect(kind_, &QComboBox::currentIndexChanged, this, &Exportdialog::Kindchanged);
    connect(kind_, &QComboBox::activated, this, &Exportdialog::Kindchosen);
    connect(database_, &QLineEdit::textChanged, this, &Exportdialog::Showfullname);
    connect(browsedatabase_, &QToolButton::clicked, this, &Exportdialog::Browsedatabase);
    connect(browsecertificates_, &QToolButton::clicked, this, &Exportdialog::Browsecertificates);
    // The most recently remembered connection is filled in, since Rememberconnection puts the
    // latest at the front.
    if (!recent_.empty()) {
        recentbox_->setCurrentIndex(1);
        Setfields(recent_.front().fields);
        Settimeout(recent_.front().timeout);
    } else {
        Dbfields fields;
        fields.database = "Skyledger";
        Setfields(fields);
    }
    // After this call previouskind_ and shownkind_ both hold the shown kind. A first pick of the
    // same kind therefore clears nothing.
    Kindchanged();
}

// Reads the widgets on the GUI thread. A bad port throws Urlerror, whose text Newwork shows as the
// status.
Dbfields Exportdialog::Fields() const
{
    Dbfields fields;
    // currentIndex is -1 only when the combo box is empty. The max keeps the index into Kinds at 0
    // or above.
    fields.kind = Kinds[std::max(0, kind_->currentIndex())].kind;
    fields.host = Bytes(host_->text());
    const std::string port = Bytes(port_->text());
    if (!port.empty()) {
        // "5432" gives 5432. "0", "70000" and "54a2" all end in the error, because text that is
        // not digits becomes 0.
        const bool digits = port.size() <= 5 && std::ranges::all_of(port, Isasciidigit);
        const unsigned long number = digits ? std::stoul(port) : 0;
        if (number == 0 || number > 65535) {
            throw Urlerror("the port \"" + port + "\" is not a number from 1 to 65535");
        }
        fields.port = static_cast<unsigned>(number);
    }
    fields.user = Bytes(user_->text());
    fields.password = password_->text().toStdString();  // blanks can be part of a password
    fields.database = Bytes(database_->text());
    if (fields.kind == Dbkind::Sqlite && !fields.database.empty()) {
        // A relative name becomes absolute against relativefolder_: "skyledger.db" with the folder
        // /home/u gives /home/u/skyledger.db. An absolute name stays as it is. encodeName turns
        // the name into the local 8-bit file name encoding.
        fields.database = QFile::encodeName(QDir(relativefolder_).absoluteFilePath(database_->text().trimmed())).toStdString();
    }
    fields.socket = Bytes(socket_->text());
    // The TLS fields are read only for server kinds. For SQLite they keep their defaults, whatever
    // the disabled widgets still show.
    if (fields.kind != Dbkind::Sqlite) {
        fields.sslmode = sslmode_->currentData().toString().toStdString();
        fields.sslrootcert = Bytes(sslrootcert_->text());
    }
    return fields;
}

Loadoptions Exportdialog::Options() const
{
    return Loadoptions{.timeout = std::chrono::seconds(timeout_->value())};
}

void Exportdialog::Settimeout(std::chrono::seconds timeout)
{
    // Clamped before the cast, so a huge remembered count cannot overflow int: a remembered 7200
    // shows as 3600.
    timeout_->setValue(static_cast<int>(std::clamp<long long>(timeout.count(), timeout_->minimum(), timeout_->maximum())));
}

void Exportdialog::Setrelativefolder(const QString& folder)
{
    relativefolder_ = folder;
    // Kindchanged refreshes the placeholder and the full name, which both show this folder.
    Kindchanged();
}

void Exportdialog::Showfullname()
{
    const bool sqlite = Kinds[std::max(0, kind_->currentIndex())].kind == Dbkind::Sqlite;
    const QString name = database_->text().trimmed();
    fullname_->setVisible(sqlite && !name.isEmpty());
    // The text is set even while the label is hidden. The next call after the kind or name changes
    // shows it up to date.
    fullname_->setText(QStringLiteral("The file: ") + QDir::toNativeSeparators(QDir(relativefolder_).absoluteFilePath(name)));
}

// Save mode with AnyFile lets the user name a file that does not exist yet. A remembered place is
// passed to Execinremembered only when the field is blank; with a name, the dialog gets the folder
// and file selected here.
void Exportdialog::Browsedatabase()
{
    QFileDialog dialog(this, QStringLiteral("SQLite Database File"));
    dialog.setObjectName(QStringLiteral("Databasefiledialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing database keeps what else it holds: only the two tables are replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({QStringLiteral("SQLite Database (*.db *.sqlite *.sqlite3)"), QStringLiteral("All Files (*)")});
    dialog.setDirectory(relativefolder_);
    if (const QString name = database_->text().trimmed(); !name.isEmpty()) {
        dialog.selectFile(QDir(relativefolder_).absoluteFilePath(name));
    }
    if (Execinremembered(database_->text().trimmed().isEmpty() ? places_ : nullptr, "Database", dialog) ==
            QDialog::Accepted &&
        !dialog.selectedFiles().isEmpty()) {
        if (places_ != nullptr) {
            places_->Rememberfolder("Database", dialog.selectedFiles().constFirst());
        }
        // The chosen path is absolute, so relativefolder_ no longer matters for it in Fields.
        database_->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
    }
}

void Exportdialog::Browsecertificates()
{
    QFileDialog dialog(this, QStringLiteral("Certificate Authorities"));
    dialog.setObjectName(QStringLiteral("Certificatefiledialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Certificates (*.pem *.crt *.cer)"), QStringLiteral("All Files (*)")});
    if (const QString name = sslrootcert_->text().trimmed(); !name.isEmpty()) {
        dialog.selectFile(name);
    }
    if (Execinremembered(sslrootcert_->text().trimmed().isEmpty() ? places_ : nullptr, "Certificates", dialog) ==
            QDialog::Accepted &&
        !dialog.selectedFiles().isEmpty()) {
        if (places_ != nullptr) {
            places_->Rememberfolder("Certificates", dialog.selectedFiles().constFirst());
        }
        sslrootcert_->setText(dialog.selectedFiles().constFirst());
    }
}

// Activates the layout first so that the size it reports includes a status text that was just set.
// With wrapped labels it asks for the height at the current width. The dialog only grows: a
// shorter message never shrinks it.
void Exportdialog::Fitcontents()
{
    layout()->activate();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    if (needed > height()) {
        resize(width(), needed);
    }
}

// When no entry of Kinds matches, the kind combo keeps its index. An unknown sslmode makes
// findData return -1, which selects item 0. The explicit Kindchanged call covers the case where
// the kind index did not change and so sent no signal. Setting previouskind_ to shownkind_
// afterwards keeps a later pick of the same kind from clearing these fields.
void Exportdialog::Setfields(const Dbfields& fields)
{
    for (int i = 0; i < static_cast<int>(std::size(Kinds)); ++i) {
        if (Kinds[i].kind == fields.kind) {
            kind_->setCurrentIndex(i);
        }
    }
    host_->setText(Text(fields.host));
    port_->setText(fields.port == 0 ? QString() : QString::number(fields.port));
    user_->setText(Text(fields.user));
    password_->setText(Text(fields.password));
    database_->setText(Text(fields.database));
    socket_->setText(Text(fields.socket));
    sslmode_->setCurrentIndex(std::max(0, sslmode_->findData(Text(fields.sslmode))));
    sslrootcert_->setText(Text(fields.sslrootcert));
    Kindchanged();
    previouskind_ = shownkind_;
}

QString Exportdialog::Statustext() const
{
    return status_->text();
}

void Exportdialog::Kindchanged()
{
    // The max guards the -1 index of an empty combo box, as in Fields.
    const bool sqlite = Kinds[std::max(0, kind_->currentIndex())].kind == Dbkind::Sqlite;
    const bool postgres = Kinds[std::max(0, kind_->currentIndex())].kind == Dbkind::Postgresql;
    // The server fields are disabled for SQLite but keep their text, so switching back to a server
    // kind finds them again.
    for (QWidget* edit : std::initializer_list<QWidget*>{host_, port_, user_, password_, socket_, sslmode_, sslrootcert_,
                                                         browsecertificates_}) {
        edit->setEnabled(!sqlite);
    }
    browsedatabase_->setVisible(sqlite);
    databaselabel_->setText(sqlite ? QStringLiteral("&File:") : QStringLiteral("&Database:"));
    socket_->setPlaceholderText(postgres ? QStringLiteral("folder of the server's socket, e.g. /run/postgresql")
                                         : QStringLiteral("socket file, e.g. /run/mysqld/mysqld.sock"));
    database_->setPlaceholderText(sqlite ? QStringLiteral("database file; without a folder, in ") +
                                               QDir::toNativeSeparators(relativefolder_)
                                         : QStringLiteral("Skyledger"));
    Showfullname();
    // This pair records the kind before and after the change, which lets Kindchosen tell whether a
    // pick changed anything.
    previouskind_ = shownkind_;
    shownkind_ = kind_->currentIndex();
}

// The port and socket belong to the previous server, so they are cleared. The recent box goes back
// to "(new connection)" because the fields no longer match a remembered entry. Changing from
// MariaDB to PostgreSQL keeps the database name. Changing from MariaDB to SQLite turns it into
// "skyledger.db".
void Exportdialog::Kindchosen()
{
    // Kindchanged ran just before, when the choice was another kind.
    if (previouskind_ == shownkind_) {
        return;
    }
    // The first test guards indexing Kinds with a value below 0.
    const bool wassqlite = previouskind_ >= 0 && Kinds[previouskind_].kind == Dbkind::Sqlite;
    const bool sqlite = Kinds[std::max(0, shownkind_)].kind == Dbkind::Sqlite;
    // With the pair equal, another activation of the same kind returns early.
    previouskind_ = shownkind_;
    port_->clear();
    socket_->clear();
    recentbox_->setCurrentIndex(0);
    // A file is no database name, nor a database name a file.
    if (wassqlite != sqlite) {
        database_->setText(sqlite ? QStringLiteral("skyledger.db") : QStringLiteral("Skyledger"));
    }
}

// Index 0, "(new connection)", leaves the fields as they are. Focus moves to the password because
// remembered connections have none.
void Exportdialog::Recentchosen(int index)
{
    if (index >= 1 && index <= static_cast<int>(recent_.size())) {
        Setfields(recent_[static_cast<std::size_t>(index - 1)].fields);
        Settimeout(recent_[static_cast<std::size_t>(index - 1)].timeout);
        password_->setFocus();
    }
}

// Failures show in red. Fitcontents grows the dialog so the wrapped text shows whole.
void Exportdialog::Setstatus(const QString& text, bool failure)
{
    status_->setText(text);
    status_->setStyleSheet(failure ? QStringLiteral("color: #b00000") : QString());
    Fitcontents();
}

Dburl Exportdialog::Url() const
{
    const Dbfields fields = Fields();
    Dburl url = Parsedburl(Dburltext(fields, true));
    // A URL has no place for a password without a user; the library's default user takes it.
    if (fields.kind != Dbkind::Sqlite && !fields.password.empty()) {
        // The password is set on the parsed URL directly, not through the URL text.
        url.password = fields.password;
    }
    return url;
}

// Sets cancel and waits so that the worker, which emits through this dialog and reads the store,
// ends before the dialog goes. Endwork does not run on this path.
Exportdialog::~Exportdialog()
{
    if (worker_ != nullptr) {
        work_->cancel = true;
        worker_->wait();
        delete worker_;
    }
}

void Exportdialog::reject()
{
    // Escape and Close do nothing while a Work runs.
    if (Working()) {
        return;  // the worker reads the store and the fields' connection: it ends first
    }
    QDialog::reject();
}

// work_ is set before the thread starts, so the progress handlers can tell this Work from an ended
// one. The thread's lambda holds its own shared_ptr, so the Work lives on after Endwork moves
// work_ out. The catch-all keeps exceptions from leaving the thread. finished is emitted on the
// worker and reaches Endwork through a queued connection on this dialog's thread.
template <typename Body>
void Exportdialog::Startwork(std::shared_ptr<Work> work, Body body)
{
    work_ = work;
    test_->setEnabled(false);
    export_->setEnabled(false);
    worker_ = QThread::create([work, body = std::move(body)] {
        try {
            body(*work);
        } catch (...) {
            work->failure = std::current_exception();
        }
    });
    worker_->setObjectName(QStringLiteral("Exportworker"));
    connect(worker_, &QThread::finished, this, &Exportdialog::Endwork);
    worker_->start();
}

// Reads every widget here, on the GUI thread, because the worker must not touch them. On a bad
// field it shows the error, emits Workended as an ended Work would, and returns null.
std::shared_ptr<Exportdialog::Work> Exportdialog::Newwork(bool isexport)
{
    auto work = std::make_shared<Work>();
    work->isexport = isexport;
    try {
        work->url = Url();
        work->options = Options();
        // This copy still has the password; Rememberconnection clears it before writing.
        work->connection = {Fields(), work->options.timeout};
    } catch (const std::exception& failure) {
        Setstatus(Text(failure.what()), true);
        emit Workended();
        return nullptr;
    }
    return work;
}

// The connection is remembered only if the test succeeds, in Endwork.
void Exportdialog::Testconnection()
{
    if (Working()) {
        return;
    }
    const std::shared_ptr<Work> work = Newwork(false);
    if (!work) {
        return;
    }
    Setstatus(QStringLiteral("Connecting to %1 ...").arg(Text(work->url.shown)), false);
    Startwork(work, [](Work& test) { Tryconnection(test.url, test.options); });
}

void Exportdialog::Exportnow()
{
    if (Working()) {
        return;
    }
    const std::shared_ptr<Work> work = Newwork(true);
    if (!work) {
        return;
    }
    Setstatus(QString(), false);
    const QString shown = Text(work->url.shown);
    const std::size_t total = store_.size();

    // The range is the record count, capped at 2^30, plus one. After the last record the bar
    // stands one step short of full while Finish runs. For example, 1000 records give the range 0
    // to 1001, and the bar reaches 1000 when they are all sent.
    progress_ = std::make_unique<QProgressDialog>(QStringLiteral("Connecting to %1 ...").arg(shown),
                                                  QStringLiteral("Cancel"), 0,
                                                  static_cast<int>(std::min<std::size_t>(total, 1u << 30)) + 1, this);
    QProgressDialog* progress = progress_.get();
    progress->setObjectName(QStringLiteral("Exportprogress"));
    progress->setWindowTitle(QStringLiteral("Export to Database"));
    progress->setWindowModality(Qt::WindowModal);  // over this dialog only
    progress->setMinimumDuration(0);
    // Auto-close and auto-reset are off, so reaching the maximum does not hide or reset the bar.
    // Endwork disposes of it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // The handler is tied to the progress dialog, so it ends when the progress dialog is deleted.
    connect(progress, &QProgressDialog::canceled, progress, [progress, work] {
        work->cancel = true;
        progress->setLabelText(QStringLiteral("Cancelling: the tables stay as they were ..."));
    });
    // Taken on this thread; a signal of a work that has ended finds no progress dialog.
    connect(this, &Exportdialog::Exportsent, progress, [this, work, shown, total](qulonglong sent) {
        QProgressDialog* progress = progress_.get();
        if (progress == nullptr || work != work_) {
            return;
        }
        // wasCanceled also covers a cancel that came without a click on the button.
        if (progress->wasCanceled()) {
            work->cancel = true;  // cancel() called without the button
        }
        if (work->cancel) {
            return;
        }
        progress->setLabelText(QStringLiteral("Exporting to %1: %2 of %3 payloads").arg(shown).arg(sent).arg(total));
        progress->setValue(static_cast<int>(std::min<qulonglong>(sent, 1u << 30)));
    });
    connect(this, &Exportdialog::Exportfinishing, progress, [this, work, shown] {
        QProgressDialog* progress = progress_.get();
        if (progress == nullptr || work != work_) {
            return;
        }
        if (progress->wasCanceled()) {
            work->cancel = true;
        }
        if (work->cancel) {
            return;
        }
        progress->setLabelText(QStringLiteral("Adding the indexes in %1 ...").arg(shown));
        progress->setCancelButton(nullptr);  // too late to go back
    });
    progress->show();

    const Launchstore& store = store_;
    // The lambda captures this only to emit the progress signals, which the connections above
    // deliver as queued calls.
    Startwork(work, [this, &store](Work& load) {
        // The whole load lives on the worker: connection, rows, and the end of it.
        const std::unique_ptr<Databaseload> database = Opendatabase(load.url, load.options);
        Recordconsumer& consumer = database->Consumer();
        const std::size_t count = store.size();
        // Reports about every half percent: 10,000 records give a step of 50, while 150 records
        // give a step of 1. The last record always reports.
        const std::size_t step = std::max<std::size_t>(1, count / 200);  // about every half percent
        for (std::size_t i = 0; i < count; ++i) {
            // Checked before every record, so a cancel takes effect after at most one more Take.
            if (load.cancel) {
                load.result = Exportresult::Cancelled;
                return;  // the load goes without its end: the tables stay as they were
            }
            consumer.Take(store.Record(i));
            if ((i + 1) % step == 0 || i + 1 == count) {
                emit Exportsent(i + 1);
            }
        }
        // Catches a cancel that came during the last records, before Finish could run.
        if (load.cancel) {
            load.result = Exportresult::Cancelled;
            return;
        }
        // Emitted before Finish, so the label changes and the cancel button goes away before the
        // indexes are built.
        emit Exportfinishing();
        database->Finish();
    });
}

// Runs on the GUI thread after the worker has finished. wait makes sure the thread has fully ended
// before it is deleted and before result and failure are read. Moving work_ out means any queued
// progress signal still arriving finds work != work_ and does nothing.
void Exportdialog::Endwork()
{
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    const std::shared_ptr<Work> work = std::move(work_);
    progress_.release()->deleteLater();  // it may still be in the middle of its own events
    test_->setEnabled(true);
    export_->setEnabled(true);
    const QString shown = Text(work->url.shown);
    try {
        // A failure is rethrown so that it shares the catch below. A failed test or export shows
        // the exception's text in red, and nothing is remembered.
        if (work->failure) {
            std::rethrow_exception(work->failure);
        }
        if (!work->isexport) {
            Setstatus(QStringLiteral("The connection to %1 works.").arg(shown), false);
            Rememberconnection(connectionsfile_, work->connection);
        } else if (work->result == Exportresult::Cancelled) {
            Setstatus(QStringLiteral("Export cancelled: the tables of %1 were left as they were.").arg(shown), false);
        } else {
            // The count is the store's size, which is the number of records the worker passed to
            // Take.
            result_ = QStringLiteral("%1 payloads exported to %2.").arg(store_.size()).arg(shown);
            Setstatus(result_, false);
            try {
                Rememberconnection(connectionsfile_, work->connection);
            } catch (const Filefailure&) {
                // Not remembering a connection is no reason to report a successful export as failed.
            }
            // Every path through Endwork emits Workended exactly once. On success it is emitted
            // before accept closes the dialog.
            emit Workended();
            accept();
            return;
        }
    } catch (const std::exception& failure) {
        Setstatus(Text(failure.what()), true);
    }
    emit Workended();
}

} // namespace skyledger
