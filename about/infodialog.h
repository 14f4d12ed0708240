// The Info dialog: title, version, build and file date of the program, the maker's homepage and
// mail address, and the update check against the maker's update server.
#pragma once

#include "infotexts.h"
#include "language.h"
#include "version.h"

#include "net/httpclient.h"

#include <QByteArray>
#include <QDialog>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <cstdint>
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
    /// False when no program took the URL.
    bool Opendesktop(const QUrl& url);
    [[nodiscard]] QString Updatebaseurl() const;
    [[nodiscard]] QByteArray Fetch(const QUrl& url);
    /// The target file's path, or empty when the user cancelled.
    [[nodiscard]] QString Asksavepath();
    [[nodiscard]] QWidget* Messageowner();
    void Inform(const QString& text);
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
    Httpclient Http;
    QStatusBar* Statusbar = nullptr;
    QPushButton* Homepagebut = nullptr;
    QPushButton* Emailbut = nullptr;

    std::int32_t Totalbytes = -1;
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

    [[nodiscard]] Tinfodialog& Startupdialog() noexcept { return startupdialog_; }

private:
    QWidget* mainwindow_;
    Infoenvironment environment_;
    Tinfodialog startupdialog_;
};

} // namespace skyledger
