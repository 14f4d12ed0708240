#include "exportdialog.h"

#include "common/inifile.h"
#include "common/strings.h"
#include "common/textfile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace skyledger {

namespace {

struct Kindentry {
    Dbkind kind;
    const char* caption;
};
constexpr Kindentry Kinds[] = {
    {Dbkind::Mariadb, "MariaDB/MySQL"},
    {Dbkind::Postgresql, "PostgreSQL"},
    {Dbkind::Sqlite, "SQLite"},
};

std::string_view Kindname(Dbkind kind)
{
    switch (kind) {
    case Dbkind::Postgresql: return "postgresql";
    case Dbkind::Mariadb: return "mariadb";
    case Dbkind::Sqlite: break;
    }
    return "sqlite";
}

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Bytes(const QString& text)
{
    return text.trimmed().toStdString();
}

/// Thrown on the worker thread when the user cancelled.
struct Cancelled {};

/// Waits for `work` on a worker thread while the window's events go on; `tick` runs every
/// 100 ms meanwhile. Gives what the work gives, or throws what it throws.
template <typename Result, typename Work, typename Tick>
Result Inbackground(Work work, Tick tick)
{
    std::future<Result> result = std::async(std::launch::async, std::move(work));
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        tick();
        if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            loop.quit();
        }
    });
    timer.start(100);
    if (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        loop.exec();
    }
    return result.get();
}

} // namespace

std::vector<Dbfields> Readconnections(const std::filesystem::path& file)
{
    std::string text;
    if (Readinifile(file, text) != Inireadresult::Read) {
        return {};
    }
    std::vector<Dbfields> connections;
    for (std::size_t i = 1; i <= Rememberedconnections; ++i) {
        const std::string section = "Connection" + std::to_string(i);
        const std::string kind = Readinivalue(text, section, "Kind");
        if (kind.empty()) {
            break;
        }
        Dbfields fields;
        fields.kind = kind == "postgresql" ? Dbkind::Postgresql : kind == "sqlite" ? Dbkind::Sqlite : Dbkind::Mariadb;
        fields.host = Readinivalue(text, section, "Host");
        const std::string port = Readinivalue(text, section, "Port");
        fields.port = port.size() <= 5 && !port.empty() && std::ranges::all_of(port, Isasciidigit)
                          ? static_cast<unsigned>(std::stoul(port))
                          : 0;
        fields.user = Readinivalue(text, section, "User");
        fields.database = Readinivalue(text, section, "Database");
        fields.socket = Readinivalue(text, section, "Socket");
        connections.push_back(std::move(fields));
    }
    return connections;
}

void Rememberconnection(const std::filesystem::path& file, Dbfields fields)
{
    fields.password.clear();
    std::vector<Dbfields> connections = Readconnections(file);
    std::erase(connections, fields);
    connections.insert(connections.begin(), fields);
    if (connections.size() > Rememberedconnections) {
        connections.resize(Rememberedconnections);
    }
    std::string text;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        const Dbfields& c = connections[i];
        const std::string section = "Connection" + std::to_string(i + 1);
        text = Writeinivalue(text, section, "Kind", Kindname(c.kind));
        text = Writeinivalue(text, section, "Host", c.host);
        text = Writeinivalue(text, section, "Port", c.port == 0 ? std::string() : std::to_string(c.port));
        text = Writeinivalue(text, section, "User", c.user);
        text = Writeinivalue(text, section, "Database", c.database);
        text = Writeinivalue(text, section, "Socket", c.socket);
    }
    Writefileatomically(file, text);
}

Exportresult Runexport(QWidget* parent, const Launchstore& store, const Dburl& url)
{
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> sent{0};
    std::atomic<bool> finishing{false};
    const std::size_t total = store.size();

    QProgressDialog progress(QStringLiteral("Connecting to %1 ...").arg(Text(url.shown)), QStringLiteral("Cancel"), 0,
                             static_cast<int>(std::min<std::size_t>(total, 1u << 30)) + 1, parent);
    progress.setObjectName(QStringLiteral("Exportprogress"));
    progress.setWindowTitle(QStringLiteral("Export to Database"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        cancel = true;
        progress.setLabelText(QStringLiteral("Cancelling: the tables stay as they were ..."));
    });
    progress.show();

    const auto work = [&]() -> Exportresult {
        // The whole load lives on this thread: connection, rows, and the end of it.
        const std::unique_ptr<Databaseload> load = Opendatabase(url);
        Recordconsumer& consumer = load->Consumer();
        for (std::size_t i = 0; i < total; ++i) {
            if (cancel) {
                return Exportresult::Cancelled;
            }
            consumer.Take(store.Record(i));
            sent = i + 1;
        }
        if (cancel) {
            return Exportresult::Cancelled;
        }
        finishing = true;
        load->Finish();
        return Exportresult::Done;
    };
    const auto tick = [&] {
        if (progress.wasCanceled()) {
            cancel = true;
        }
        if (cancel) {
            return;
        }
        if (finishing) {
            progress.setLabelText(QStringLiteral("Adding the indexes in %1 ...").arg(Text(url.shown)));
            progress.setCancelButton(nullptr);  // too late to go back
        } else if (sent > 0) {
            progress.setLabelText(QStringLiteral("Exporting to %1: %2 of %3 payloads")
                                      .arg(Text(url.shown))
                                      .arg(sent.load())
                                      .arg(total));
        }
        progress.setValue(static_cast<int>(std::min<std::size_t>(sent, 1u << 30)));
    };
    return Inbackground<Exportresult>(work, tick);
}

Exportdialog::Exportdialog(const Launchstore& store, std::filesystem::path settingsfolder, QWidget* parent)
    : QDialog(parent), store_(store), connectionsfile_(std::move(settingsfolder) / Connectionsfilename)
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
    port_->setMaxLength(5);
    user_ = line("User");
    password_ = line("Password");
    password_->setEchoMode(QLineEdit::Password);
    database_ = line("Database");
    socket_ = line("Socket");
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
    databaselabel_ = new QLabel(QStringLiteral("&Database:"), this);
    databaselabel_->setBuddy(database_);
    form->addRow(databaselabel_, database_);
    form->addRow(QStringLiteral("&Socket:"), socket_);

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

    recent_ = Readconnections(connectionsfile_);
    recentbox_->addItem(QStringLiteral("(new connection)"));
    for (const Dbfields& fields : recent_) {
        recentbox_->addItem(Text(Dburltext(fields, false)));
    }
    connect(recentbox_, &QComboBox::activated, this, &Exportdialog::Recentchosen);
    connect(kind_, &QComboBox::currentIndexChanged, this, &Exportdialog::Kindchanged);
    if (!recent_.empty()) {
        recentbox_->setCurrentIndex(1);
        Setfields(recent_.front());
    } else {
        Dbfields fields;
        fields.database = "Skyledger";
        Setfields(fields);
    }
    Kindchanged();
}

Dbfields Exportdialog::Fields() const
{
    Dbfields fields;
    fields.kind = Kinds[std::max(0, kind_->currentIndex())].kind;
    fields.host = Bytes(host_->text());
    const std::string port = Bytes(port_->text());
    if (!port.empty()) {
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
    fields.socket = Bytes(socket_->text());
    return fields;
}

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
}

QString Exportdialog::Statustext() const
{
    return status_->text();
}

void Exportdialog::Kindchanged()
{
    const bool sqlite = Kinds[std::max(0, kind_->currentIndex())].kind == Dbkind::Sqlite;
    const bool postgres = Kinds[std::max(0, kind_->currentIndex())].kind == Dbkind::Postgresql;
    for (QLineEdit* edit : {host_, port_, user_, password_, socket_}) {
        edit->setEnabled(!sqlite);
    }
    databaselabel_->setText(sqlite ? QStringLiteral("&File:") : QStringLiteral("&Database:"));
    socket_->setPlaceholderText(postgres ? QStringLiteral("folder of the server's socket, e.g. /run/postgresql")
                                         : QStringLiteral("socket file, e.g. /run/mysqld/mysqld.sock"));
    database_->setPlaceholderText(sqlite ? QStringLiteral("database file") : QStringLiteral("Skyledger"));
}

void Exportdialog::Recentchosen(int index)
{
    if (index >= 1 && index <= static_cast<int>(recent_.size())) {
        Setfields(recent_[static_cast<std::size_t>(index - 1)]);
        password_->setFocus();
    }
}

void Exportdialog::Setstatus(const QString& text, bool failure)
{
    status_->setText(text);
    status_->setStyleSheet(failure ? QStringLiteral("color: #b00000") : QString());
}

Dburl Exportdialog::Url() const
{
    return Parsedburl(Dburltext(Fields(), true));
}

void Exportdialog::Testconnection()
{
    try {
        const Dburl url = Url();
        Setstatus(QStringLiteral("Connecting to %1 ...").arg(Text(url.shown)), false);
        test_->setEnabled(false);
        export_->setEnabled(false);
        const auto enable = qScopeGuard([this] {
            test_->setEnabled(true);
            export_->setEnabled(true);
        });
        Inbackground<bool>([url] { Tryconnection(url); return true; }, [] {});
        Setstatus(QStringLiteral("The connection to %1 works.").arg(Text(url.shown)), false);
        Rememberconnection(connectionsfile_, Fields());
    } catch (const std::exception& failure) {
        Setstatus(Text(failure.what()), true);
    }
}

void Exportdialog::Exportnow()
{
    try {
        const Dburl url = Url();
        Setstatus(QString(), false);
        if (Runexport(this, store_, url) == Exportresult::Cancelled) {
            Setstatus(QStringLiteral("Export cancelled: the tables of %1 were left as they were.").arg(Text(url.shown)),
                      false);
            return;
        }
        result_ = QStringLiteral("%1 payloads exported to %2.").arg(store_.size()).arg(Text(url.shown));
        Setstatus(result_, false);
        try {
            Rememberconnection(connectionsfile_, Fields());
        } catch (const Filefailure&) {
            // Not remembering a connection is no reason to report a successful export as failed.
        }
        accept();
    } catch (const std::exception& failure) {
        Setstatus(Text(failure.what()), true);
    }
}

} // namespace skyledger
