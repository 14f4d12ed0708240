// The Info dialog: title, version, build and file date of the program, the maker's homepage and
// mail address, and the update check against the maker's update server.
#pragma once

#include "infotexts.h"
#include "language.h"
#include "updatecheck.h"
#include "version.h"

#include "net/httpclient.h"

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QStatusBar;

namespace skyledger {

/// What the dialog takes from its surroundings. System() gives the real ones; tests replace
/// single members.
struct Infoenvironment {
    Languageclass Language = Languageclass::German;
    /// Numbers, dates and times in the dialog's texts.
    QLocale Locale;
    /// Follows "Info about " in the window caption.
    QString Applicationtitle;
    Versionsource Version;
    /// Full path of the running program file.
    QString Programfile;
    /// The maker's web host (optionally with a port): homepage and update server.
    QString Webhost;
    /// Hands a URL (web page, mail, saved file) to the desktop; false when nothing took it.
    std::function<bool(const QUrl&)> Openurl;
    /// A transfer of the update check that receives nothing for this long fails.
    std::chrono::milliseconds Idletimeout = Httpclient::Defaultidletimeout;

    [[nodiscard]] static Infoenvironment System();
};

class Tinfodialog : public QDialog {
    Q_OBJECT

public:
    explicit Tinfodialog(QWidget* parent = nullptr, Infoenvironment environment = Infoenvironment::System());

    /// Name of the program's archive on the update server; the version file is named after it.
    QString Zipname;

    /// The update check. Runs to its end, talking to the user through message boxes and a save
    /// dialog; the dialog need not be shown. A click while a check runs is ignored.
    void Getnewversionclick();

    /// Ends the update check's transfer under way, as the dialog's Cancel button does; the check
    /// then ends without a message. Does nothing when no transfer runs.
    void Canceltransfer();

    [[nodiscard]] const Infotexts& Texts() const noexcept { return texts_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void Okbutclick();
    void Homepagebutclick();
    void Emailbutclick();
    void Httpwork(qint64 count);

    void Createcomponents();
    /// Buttons and labels as large as their texts need, never smaller than designed; the dialog
    /// grows with them.
    void Fitcontents();
    /// Cancel shows in the status line while a transfer runs.
    void Showtransferrunning(bool running);
    /// False when no program took the URL.
    bool Opendesktop(const QUrl& url);
    /// The target file's path, or empty when the user cancelled.
    [[nodiscard]] QString Asksavepath();
    /// Writes the archive and hands it to the desktop; false when it could not be written.
    bool Saveandopen(const QByteArray& archive, const QString& target);
    [[nodiscard]] QWidget* Messageowner();
    void Inform(const QString& text);
    /// The connection-failure message for a fetch that failed; nothing for a cancelled one.
    void Reportfailure(const Fetchresult& fetch);
    [[nodiscard]] bool Confirm(const QString& text);
    [[nodiscard]] QString Versions(const QString& pattern, double installed, double server) const;

    Infoenvironment environment_;
    Infotexts texts_;

    QLabel* Copyrightlabel = nullptr;
    QLabel* Homepagelabel = nullptr;
    QPushButton* Okbut = nullptr;
    QLabel* Datumlabel = nullptr;
    QLabel* Versionlabel = nullptr;
    QPushButton* Getnewversion = nullptr;
    Updatechecker Update;  // the update server, through the dialog's own HTTP client
    QStatusBar* Statusbar = nullptr;
    QPushButton* Homepagebut = nullptr;
    QPushButton* Emailbut = nullptr;
    QPushButton* Cancelbut = nullptr;

    std::string Versionstring;
    QString Homepageurl;
    QString Mailaddress;
    bool checking_ = false;
};

/// The main window's Info command: a fresh dialog owned by `owner`, shown modally and destroyed
/// when it closes.
void Infomnuclick(QWidget* owner, Infoenvironment environment = Infoenvironment::System());

/// The archive name the main window gives the dialog for every use.
inline constexpr char Programzipname[] = "skyledger2sql.zip";

/// The main window's two commands of the About subsystem. Construct it right after the main
/// window: it creates the hidden Info dialog that the update check runs on, kept for its life.
class Aboutcommands {
public:
    explicit Aboutcommands(QWidget* mainwindow, Infoenvironment environment = Infoenvironment::System());

    /// "&Info": a fresh modal dialog, destroyed when it closes.
    void Infomnuclick();
    /// "Get new &Version": the update check on the hidden dialog, which stays hidden.
    void Getnewversionclick();
    /// Cancel of the main window while that check runs: ends its transfer under way.
    void Canceltransfer();

    [[nodiscard]] Tinfodialog& Startupdialog() noexcept { return startupdialog_; }

private:
    QWidget* mainwindow_;
    Infoenvironment environment_;
    Tinfodialog startupdialog_;
};

} // namespace skyledger
