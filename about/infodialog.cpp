/*
 * Builds the Info dialog's widgets by hand, fits them to their texts, and runs the update check
 * through message boxes. The constructor creates every widget in Createcomponents, then FormCreate
 * derives the archive name, homepage and mail address from the environment. Each non-spontaneous
 * show refreshes the labels through FormShow and refits the layout. Getnewversionclick runs the
 * whole check on the Updatechecker member, whose Progress and Runningchanged signals feed the
 * status line and its Cancel button. Aboutcommands keeps one never-shown dialog for checks started
 * from the main window and builds a fresh dialog for each Info command.
 */
#include "infodialog.h"

#include "aboutconfig.h"

#include "common/textfile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTime>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace skyledger {
namespace {

// The client area as designed; Fitcontents only ever widens the dialog, and the height stays
// fixed.
constexpr int Clientwidth = 397;
constexpr int Clientheight = 158;
// The status line sits at the bottom of the fixed client height, so its top is at 158 - 19 = 139.
constexpr int Statusbarheight = 19;
// Space kept between a label's right edge and the dialog's; Fitcontents also stretches each label
// out to this margin.
constexpr int Labelrightmargin = 4;
constexpr QSize Buttoniconsize(12, 12);

// The four buttons as designed, left to right; they only ever grow.
constexpr QRect Okbutdesign(5, 101, 61, 26);
constexpr QRect Getnewversiondesign(78, 101, 98, 25);
constexpr QRect Homepagebutdesign(185, 101, 90, 25);
constexpr QRect Emailbutdesign(288, 101, 97, 25);

/// Tahoma 8 pt where it exists, else the nearest sans serif.
QFont Labelfont()
{
    QFont font;
    // The names are tried in order, so the first installed family wins.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPointSize(8);
    return font;
}

/// MS Sans Serif 10 px where it exists, else the nearest sans serif.
QFont Windowfont()
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(10);
    return font;
}

/// "%f" and "%d" of `pattern` replaced by `values` from left to right.
QString Fillin(const QString& pattern, std::initializer_list<QString> values)
{
    QString text;
    auto value = values.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // A '%' counts only when an 'f' or 'd' follows it; a lone '%' or one at the very end is
        // copied as it is.
        const bool placeholder = pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() &&
                                 (pattern[i + 1] == QLatin1Char('f') || pattern[i + 1] == QLatin1Char('d'));
        // Once the values run out, further placeholders stay in the text literally. Example: "%d
        // von %d" with {"512", "2048"} gives "512 von 2048".
        if (placeholder && value != values.end()) {
            text += *value++;
            // Skips the placeholder's letter, which the value has replaced.
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

/// A message box shows each "\r" of our texts as a line break.
QString Displaytext(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

/// "Alles (*.*)|*.*" (pairs of description and pattern) as a file dialog's name filters.
QStringList Namefilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Walks the parts in pairs; an odd trailing part without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        // The file dialog wants the pattern in parentheses inside the description, so it is added
        // only when it is missing: "Alles (*.*)|*.*" stays "Alles (*.*)".
        filters << (description.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

/// The locale's date or time format made fit for a file date: a two-digit year gets four
/// digits and the time zone is left out.
QString Filedateformat(QString format)
{
    // The lookarounds match only a lone "yy", so "dd.MM.yy" becomes "dd.MM.yyyy" while an existing
    // "yyyy" is left alone.
    static const QRegularExpression twodigityear(QStringLiteral("(?<!y)yy(?!y)"));
    // Removes the time-zone letter 't' as a whole word, together with the spaces before it:
    // "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression timezone(QStringLiteral("\\s*\\bt\\b"));
    format.replace(twodigityear, QStringLiteral("yyyy"));
    format.remove(timezone);
    // Drops spaces that the removal may leave at either end.
    return format.trimmed();
}

/// Local modification time in file-date resolution (two seconds), the user's short date and
/// long time, the time left out at exactly midnight.
QString Filedatetext(const QDateTime& modified, const QLocale& locale)
{
    // An unknown modification time gives an empty date text.
    if (!modified.isValid())
        return {};
    const QDateTime local = modified.toLocalTime();
    const QTime exact = local.time();
    // Rounds the seconds down to an even number: 14:03:37 shows as 14:03:36.
    const QTime time(exact.hour(), exact.minute(), exact.second() - exact.second() % 2);
    QString text = locale.toString(local.date(), Filedateformat(locale.dateFormat(QLocale::ShortFormat)));
    // The time is dropped only when it is exactly midnight after rounding, so 00:00:01 also shows
    // without a time.
    if (time != QTime(0, 0))
        text +=
            QLatin1Char(' ') + locale.toString(time, Filedateformat(locale.timeFormat(QLocale::LongFormat)));
    return text;
}

// Creates a child button with the style's standard icon for `picture` at its designed geometry;
// Fitcontents may later move and widen it.
QPushButton* Makebutton(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                        QStyle::StandardPixmap picture)
{
    auto* button = new QPushButton(parent->style()->standardIcon(picture), caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(Buttoniconsize);
    button->setGeometry(geometry);
    // No button becomes the default when it gets focus, so Enter keeps going to the one set with
    // setDefault.
    button->setAutoDefault(false);
    return button;
}

/// The width at which the button shows its whole caption and picture with the style's margins.
/// The style's minimum width for captioned buttons is no part of it.
int Captionwidth(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    // Mirrors the button's own option, so sizeFromContents adds the same margins that the style
    // uses when painting it.
    option.features = button.autoDefault() ? QStyleOptionButton::AutoDefaultButton : QStyleOptionButton::None;
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    // TextShowMnemonic measures the caption as it is drawn, without the '&' marker.
    QSize contents = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    if (!button.icon().isNull())
        contents.rwidth() += button.iconSize().width() + 4;  // the gap QPushButton leaves after the picture
    return button.style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, &button).width();
}

// Creates a child label in the label font at `position`, left unsized until Fitcontents gives it
// its width.
QLabel* Makelabel(QWidget* parent, const char* name, const QString& text, QPoint position,
                  const QString& hint)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(Labelfont());
    label->setToolTip(hint);
    label->move(position);
    // Plain text, so a caption such as the homepage URL is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Gathers the live values: the user's language, the system locale, the application's display name
// and file path, and the desktop's URL opener.
Infoenvironment Infoenvironment::System()
{
    return {
        .Language = UserLanguage(),
        .Locale = QLocale::system(),
        .Applicationtitle = QGuiApplication::applicationDisplayName(),
        .Version = Buildversion,
        .Programfile = QCoreApplication::applicationFilePath(),
        .Webhost = QStringLiteral(SKYLEDGER_WEBHOST),
        .Openurl = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        .Idletimeout = Httpclient::Defaultidletimeout,
    };
}

// texts_ reads environment_.Language, so environment_ must stay declared before texts_; the
// widgets exist only after Createcomponents, and FormCreate then fills in the derived strings.
Tinfodialog::Tinfodialog(QWidget* parent, Infoenvironment environment)
    : QDialog(parent)
    , environment_(std::move(environment))
    , texts_(Infotexts::For(environment_.Language))
    , Update(environment_.Webhost, environment_.Version)
{
    setObjectName(QStringLiteral("Infodialog"));
    Createcomponents();
    FormCreate();
}

void Tinfodialog::Createcomponents()
{
    // The dialog's own font; the labels and the OK button override it with the label font.
    setFont(Windowfont());

    Copyrightlabel = Makelabel(this, "Copyrightlabel", QStringLiteral(SKYLEDGER_AUTHOR_LINE), {31, 50},
                               QStringLiteral("Der Programmierer dieses Programmes"));
    Homepagelabel = Makelabel(this, "Homepagelabel", QStringLiteral("Homepage"), {31, 73},
                              QStringLiteral("Die Homepage mit interessanten Themen"));
    Okbut = Makebutton(this, "Okbut", QStringLiteral("&OK"), Okbutdesign, QStyle::SP_DialogOkButton);
    Okbut->setFont(Labelfont());
    // OK is the default button: Enter in the dialog clicks it.
    Okbut->setDefault(true);
    Datumlabel = Makelabel(this, "Datumlabel", QStringLiteral("Datum"), {31, 30},
                           QStringLiteral("Speicherdatum dieser Version"));
    Versionlabel = Makelabel(this, "Versionlabel", QStringLiteral("version"), {31, 11},
                             QStringLiteral("Geben Sie diese Informationen bei Kontaktaufnahme an"));
    Getnewversion = Makebutton(this, "Getnewversion", texts_.Getnewversioncaption, Getnewversiondesign,
                               QStyle::SP_ArrowDown);
    Getnewversion->setToolTip(QStringLiteral("Holt eine neue Version dieses Programmes über das Internet"));
    Statusbar = new QStatusBar(this);
    Statusbar->setObjectName(QStringLiteral("Statusbar"));
    Statusbar->setSizeGripEnabled(false);
    Homepagebut = Makebutton(this, "Homepagebut", texts_.Homepagecaption, Homepagebutdesign,
                             QStyle::SP_DirHomeIcon);
    Homepagebut->setToolTip(QStringLiteral("Springt zur Homepage des Autors"));
    Emailbut = Makebutton(this, "Emailbut", texts_.Emailcaption, Emailbutdesign,
                          QStyle::SP_FileDialogContentsView);
    Emailbut->setToolTip(QStringLiteral("Schreibt E-Mail an den Autor"));

    // In the status line while a transfer runs; reached by the mouse, outside the tab order.
    Cancelbut = new QPushButton(texts_.Cancelcaption, Statusbar);
    Cancelbut->setObjectName(QStringLiteral("Cancelbut"));
    Cancelbut->setFocusPolicy(Qt::ClickFocus);
    Cancelbut->setAutoDefault(false);
    // A permanent widget sits at the right of the status line and is not covered by showMessage
    // texts.
    Statusbar->addPermanentWidget(Cancelbut);
    Cancelbut->hide();
    // Sizes the layout once all captions exist; FormShow repeats this after the labels get their
    // real texts.
    Fitcontents();

    // The tab order runs left to right across the four buttons.
    setTabOrder(Okbut, Getnewversion);
    setTabOrder(Getnewversion, Homepagebut);
    setTabOrder(Homepagebut, Emailbut);

    connect(Okbut, &QPushButton::clicked, this, &Tinfodialog::Okbutclick);
    connect(Getnewversion, &QPushButton::clicked, this, &Tinfodialog::Getnewversionclick);
    connect(Homepagebut, &QPushButton::clicked, this, &Tinfodialog::Homepagebutclick);
    connect(Emailbut, &QPushButton::clicked, this, &Tinfodialog::Emailbutclick);
    connect(Cancelbut, &QPushButton::clicked, this, &Tinfodialog::Canceltransfer);
    // Each transfer's byte count goes to the status line; Runningchanged shows and hides Cancel.
    connect(&Update, &Updatechecker::Progress, this, &Tinfodialog::Httpwork);
    connect(&Update, &Updatechecker::Runningchanged, this, &Tinfodialog::Showtransferrunning);
}

void Tinfodialog::Fitcontents()
{
    // The buttons keep their order and the gaps between them as designed.
    const std::array<std::pair<QPushButton*, QRect>, 4> buttons{{{Okbut, Okbutdesign},
                                                                 {Getnewversion, Getnewversiondesign},
                                                                 {Homepagebut, Homepagebutdesign},
                                                                 {Emailbut, Emailbutdesign}}};
    int designedright = 0; // the right edge of the button before, as designed
    int right = 0;         // and as placed
    // Worked example: if OK needs 70 px, it stays at 5 and ends at 75; Getnewversion then starts
    // at max(78, 75 + 78 - 66) = 87, which keeps the designed 12 px gap.
    for (const auto& [button, design] : buttons) {
        const int left = std::max(design.left(), right + design.left() - designedright);
        const int width = std::max(design.width(), Captionwidth(*button));
        button->setGeometry(left, design.top(), width, design.height());
        designedright = design.left() + design.width();
        right = left + width;
    }
    // Keeps the designed right margin after the last button: Emailbut ends at 385 of 397, so the
    // dialog stays at least 12 px wider than the placed row.
    int width = std::max(Clientwidth, right + Clientwidth - designedright);

    for (QLabel* label : {Versionlabel, Datumlabel, Copyrightlabel, Homepagelabel}) {
        const QSize needed = label->sizeHint();
        // Each label reaches at least the designed right margin (397 - 31 - 4 = 362 px wide at x
        // 31), or further when its text needs more room.
        label->resize(std::max(Clientwidth - label->x() - Labelrightmargin, needed.width()), needed.height());
        // geometry().right() is the last pixel column, hence the + 1.
        width = std::max(width, label->geometry().right() + 1 + Labelrightmargin);
    }
    // Only the width varies; the height stays the designed 158.
    setFixedSize(width, Clientheight);
    // The status line is placed by hand, so it is stretched to the new width here.
    Statusbar->setGeometry(0, Clientheight - Statusbarheight, width, Statusbarheight);
}

void Tinfodialog::Showtransferrunning(bool running)
{
    Cancelbut->setVisible(running);
}

void Tinfodialog::Canceltransfer()
{
    // The check then ends Cancelled, which Reportfailure leaves without a message.
    Update.Cancel();
}

void Tinfodialog::FormCreate()
{
    // Names the archive after the program file: "Prog.EXE" becomes "prog.zip".
    Zipname = Replaceextension(QFileInfo(environment_.Programfile).fileName(), QStringLiteral(".zip"));
    // Lowers only the ASCII capitals; all other characters stay as they are.
    for (QChar& c : Zipname) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = c.toLower();
    }
    Homepageurl = QStringLiteral("http://") + environment_.Webhost;
    // A mail target with a display name: "Name" <address>.
    Mailaddress = QStringLiteral("\"%1\" <%2>")
                      .arg(QStringLiteral(SKYLEDGER_AUTHOR_NAME), QStringLiteral(SKYLEDGER_AUTHOR_ADDRESS));
    // Set once here; Update keeps this timeout for every later fetch.
    Update.Setidletimeout(environment_.Idletimeout);
}

void Tinfodialog::showEvent(QShowEvent* event)
{
    // Non-spontaneous shows come from show() or exec(); a show caused by the window system, such
    // as a restore, does not refresh the texts again.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void Tinfodialog::FormShow()
{
    setWindowTitle(texts_.Captionprefix + environment_.Applicationtitle);
    GetVersionText(Versionstring, environment_.Version);
    Versionlabel->setText(QStringLiteral("Version : ") + QString::fromStdString(Versionstring));
    Homepagelabel->setText(QStringLiteral("Homepage: ") + Homepageurl);
    const QFileInfo program(environment_.Programfile);
    // The program file's modification time stands as the date of this version.
    Datumlabel->setText(texts_.Dateprefix + Filedatetext(program.lastModified(), environment_.Locale));
    // Refits the layout, because the new label texts may be wider than the placeholder texts.
    Fitcontents();
}

void Tinfodialog::Okbutclick()
{
    accept();
}

bool Tinfodialog::Opendesktop(const QUrl& url)
{
    // Without an Openurl function it reports false instead of calling an empty std::function,
    // which would throw.
    return environment_.Openurl && environment_.Openurl(url);
}

void Tinfodialog::Homepagebutclick()
{
    Opendesktop(QUrl(Homepageurl));
}

void Tinfodialog::Emailbutclick()
{
    Opendesktop(QUrl(QStringLiteral("mailto:") + Mailaddress));
}

void Tinfodialog::Httpwork(qint64 count)
{
    // Example: 512 bytes of an announced 2048 show as "Heruntergeladen 512 von 2048 Bytes" with
    // the German texts.
    Statusbar->showMessage(
        Fillin(texts_.Progress, {QString::number(count), QString::number(Update.Totalbytes())}));
    // Handles pending events, so the status line repaints and a click on Cancel can be delivered
    // while the fetch reports progress.
    QCoreApplication::processEvents();
}

QWidget* Tinfodialog::Messageowner()
{
    // The start-up instance is never shown: its boxes belong to the main window then.
    return isVisible() || !parentWidget() ? this : parentWidget()->window();
}

void Tinfodialog::Reportfailure(const Fetchresult& fetch)
{
    switch (fetch.outcome) {
    case Fetchresult::Outcome::Done:
    case Fetchresult::Outcome::Cancelled:
        return;  // a cancel is the user's own choice
    case Fetchresult::Outcome::Timedout:
        // Inform turns the '\r' into a line break, so the time-out reason stands on its own line
        // under the failure message.
        Inform(texts_.Connectionfailure + QLatin1Char('\r') + texts_.Timedout);
        return;
    case Fetchresult::Outcome::Failed:
        Inform(texts_.Connectionfailure);
        return;
    }
}

void Tinfodialog::Inform(const QString& text)
{
    // The box is modal over Messageowner, so a check run from the hidden dialog places its
    // messages over the main window.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Informationen"), Displaytext(text),
                    QMessageBox::NoButton, Messageowner());
    // Plain text, so '<' and '&' in a message show literally.
    box.setTextFormat(Qt::PlainText);
    // A single OK button with the accept role; exec blocks until it is clicked or the box is
    // closed.
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool Tinfodialog::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigen"), Displaytext(text),
                    QMessageBox::NoButton, Messageowner());
    box.setTextFormat(Qt::PlainText);
    // Only a click on Ja yields true; Escape triggers Nein, and closing the box counts the same.
    const QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString Tinfodialog::Versions(const QString& pattern, double installed, double server) const
{
    QLocale locale = environment_.Locale;
    // Two decimals without grouping: 1.5 shows as "1.50" in an English locale and "1,50" in a
    // German one.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return Fillin(pattern, {locale.toString(installed, 'f', 2), locale.toString(server, 'f', 2)});
}

QString Tinfodialog::Asksavepath()
{
    const QString program = environment_.Programfile;
    // Parented like the message boxes, so the hidden dialog's file dialog appears over the main
    // window.
    QFileDialog dialog(Messageowner());
    dialog.setObjectName(QStringLiteral("Updatesavedialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // No overwrite question; Saveandopen replaces an existing file as a whole.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(Namefilters(texts_.Savefilter));
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.setDirectory(QFileInfo(program).absolutePath());
    // Proposes the program's path with ".zip": "/opt/x/prog" suggests "/opt/x/prog.zip".
    dialog.selectFile(Replaceextension(program, QStringLiteral(".zip")));
    // A cancelled dialog or an empty selection gives an empty path, which the caller takes as the
    // user's cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Forces ".zip" even when the user typed another extension: "update.bin" becomes "update.zip".
    return Replaceextension(dialog.selectedFiles().constFirst(), QStringLiteral(".zip"));
}

void Tinfodialog::Getnewversionclick()
{
    // processEvents in Httpwork can deliver a second click while a check runs; checking_ turns
    // that click away.
    if (checking_)
        return;
    // Resets checking_ to false on every return path.
    const QScopedValueRollback running(checking_, true);
    // The button stays away while the check runs; Cancel ends a transfer instead.
    Getnewversion->setEnabled(false);
    // Enables the button again on every return, early ones included.
    const auto enable = qScopeGuard([this] { Getnewversion->setEnabled(true); });

    // Returns only after the fetch of the version file has ended.
    const Versioncheck check = Update.Checkversion(Zipname);
    if (!check.fetch.Done()) {
        // Without the version file there is nothing to compare: saying "up to date" would be wrong.
        Reportfailure(check.fetch);
        return;
    }
    // An installed version that can't be read ends the check without a message.
    if (!check.installed)
        return;
    const double installed = *check.installed;
    // Any difference, a lower server number included, goes on to the question; an equal version
    // gets the Nonewer message.
    if (!check.Differs()) {
        Inform(texts_.Nonewer);
        return;
    }
    // Example with German texts: "Version 1,20, auf dem Server ist 1,30." followed by
    // "Aktualisieren?" on its own line.
    if (!Confirm(Versions(texts_.Question, installed, check.server)))
        return;

    // The archive is fetched before the save path is asked for, so cancelling the save dialog
    // discards the download.
    const Archivefetch fetched = Update.Fetcharchive(Zipname);
    if (!fetched.fetch.Done()) {
        Reportfailure(fetched.fetch);
        return;
    }
    const QString target = Asksavepath();
    if (target.isEmpty())
        return;
    // A failed write is reported with the connection-failure text.
    if (!Saveandopen(fetched.archive, target)) {
        Inform(texts_.Connectionfailure);
        return;
    }
    // Both version numbers are filled into the closing instructions.
    Inform(Versions(texts_.Closinginstructions, installed, check.server));
}

bool Tinfodialog::Saveandopen(const QByteArray& archive, const QString& target)
{
    try {
        // The whole archive or nothing: an earlier file of that name stays intact on failure.
        Writefileatomically(QFile::encodeName(target).toStdString(),
                            std::string_view(archive.constData(), static_cast<std::size_t>(archive.size())));
    } catch (const std::exception&) {
        // Any std::exception from the write counts as a failed save.
        return false;
    }
    // The file stays saved even when no program takes it; only a message tells the user.
    if (!Opendesktop(QUrl::fromLocalFile(target)))
        Inform(texts_.Archivenotopened);
    return true;
}

void Infomnuclick(QWidget* owner, Infoenvironment environment)
{
    // A stack object: exec blocks until the dialog closes, and the dialog is destroyed on return.
    Tinfodialog dialog(owner, std::move(environment));
    // Replaces the name that FormCreate derived from the program file with the fixed archive name.
    dialog.Zipname = QString::fromLatin1(Programzipname);
    dialog.exec();
}

// startupdialog_ is built from environment_, so environment_ must be declared before it for this
// initialisation order to hold.
Aboutcommands::Aboutcommands(QWidget* mainwindow, Infoenvironment environment)
    : mainwindow_(mainwindow)
    , environment_(std::move(environment))
    , startupdialog_(mainwindow, environment_)
{
}

void Aboutcommands::Infomnuclick()
{
    skyledger::Infomnuclick(mainwindow_, environment_);
}

void Aboutcommands::Getnewversionclick()
{
    // Set before each check, so the hidden dialog always asks for the fixed archive.
    startupdialog_.Zipname = QString::fromLatin1(Programzipname);
    startupdialog_.Getnewversionclick();
}

void Aboutcommands::Canceltransfer()
{
    startupdialog_.Canceltransfer();
}

} // namespace skyledger
