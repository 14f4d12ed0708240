/*
 * Supplies the Info dialog's texts in German and English; Infotexts::For picks one set from the
 * language class, and the dialog keeps its copy for its whole life.
 */
#include "infotexts.h"

namespace skyledger {

// Each message with placeholders has exactly as many as its caller fills in: two '%f' in Question
// and Closinginstructions, two '%d' in Progress.
Infotexts Infotexts::German()
{
    // Savefilter pairs a description with its pattern, separated by '|', in the form that
    // Namefilters expects.
    return {
        .Captionprefix = QStringLiteral("Info über "),
        .Dateprefix = QStringLiteral("vom "),
        .Getnewversioncaption = QStringLiteral("&Neue Version"),
        .Homepagecaption = QStringLiteral("&Homepage"),
        .Emailcaption = QStringLiteral("&Mail schreiben"),
        .Question = QStringLiteral("Version %f, auf dem Server ist %f.\rAktualisieren?"),
        .Nonewer = QStringLiteral("Derzeit befindet sich keine aktuellere Version auf dem Server"),
        .Connectionfailure = QStringLiteral("Problem beim Verbinden mit dem Server"),
        .Archivenotopened = QStringLiteral("ZIP Entpacker kann nicht geöffnet werden !"),
        .Closinginstructions =
            QStringLiteral("Installierte Version %f\rVersion auf dem Server %f\rBitte beenden Sie nun zuerst "
                           "dieses Programm.\rDanach entpacken Sie nun die Dateien im Zip Archiv in ihr "
                           "Programmverzeichnis"),
        .Savefilter = QStringLiteral("Alles (*.*)|*.*"),
        .Progress = QStringLiteral("Heruntergeladen %d von %d Bytes"),
        .Timedout = QStringLiteral("Zeitüberschreitung: der Server hat zu lange nichts gesendet."),
        .Cancelcaption = QStringLiteral("Abbrechen"),
    };
}

// Holds the same members as German; each caption keeps a '&' before its mnemonic letter.
Infotexts Infotexts::English()
{
    return {
        .Captionprefix = QStringLiteral("Info about "),
        .Dateprefix = QStringLiteral("from : "),
        .Getnewversioncaption = QStringLiteral("&Get new version"),
        .Homepagecaption = QStringLiteral("Visit &homepage"),
        .Emailcaption = QStringLiteral("Send &email"),
        .Question = QStringLiteral("Version %f, on the Server you find %f.\rdo you want to upgrade?"),
        .Nonewer = QStringLiteral("You have the actual version installed!"),
        .Connectionfailure = QStringLiteral("Error when connecting the server!"),
        .Archivenotopened = QStringLiteral("ZIP Decompressor can not be started!"),
        .Closinginstructions =
            QStringLiteral("Installed version %f\rVersion on the Server %f\rPlease close now this program.\r"
                           "after that pleas unzip the files of the zip archive in the installation folder"),
        .Savefilter = QStringLiteral("Anything (*.*)|*.*"),
        .Progress = QStringLiteral("%d of %d Bytes downloaded"),
        .Timedout = QStringLiteral("Timed out: the server sent nothing for too long."),
        .Cancelcaption = QStringLiteral("Cancel"),
    };
}

// Languageclass::Other falls to English, so only German users get the German set.
Infotexts Infotexts::For(Languageclass language)
{
    return language == Languageclass::German ? German() : English();
}

} // namespace skyledger
