/*
 * Keeps dialog folders, window geometries and the recent-file list in one ini file. Each query
 * reads the whole file through Readinifile and Readinivalue, and each change writes one key
 * through Writeprofilestring. Paths pass through QFile's file-name encoding both ways, and
 * geometry is stored as Base64 text. Changes to the recent list read it, edit it and rewrite all
 * Recentfilecount slots. Execinremembered wraps a file dialog's exec() with this store.
 */
#include "windowplaces.h"

#include "common/inifile.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <string>

namespace skyledger {

namespace {

constexpr std::string_view Folderssection = "Folders";
constexpr std::string_view Geometrysection = "Windows";
constexpr std::string_view Recentsection = "Recentfiles";

std::string Bytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

QString Fromsettings(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

} // namespace

std::string Windowplaces::Value(std::string_view section, std::string_view key) const
{
    std::string text;
    // Any result but Read, such as a missing file, gives an empty value, so nothing is remembered.
    if (Readinifile(file_, text) != Inireadresult::Read) {
        return {};
    }
    return Readinivalue(text, section, key);
}

void Windowplaces::Write(std::string_view section, std::string_view key, std::string_view value)
{
    (void)Writeprofilestring(file_, section, key, value);  // forgetting a place is no failure
}

QString Windowplaces::Folder(std::string_view dialog) const
{
    const QString folder = Fromsettings(Value(Folderssection, dialog));
    // A folder deleted since it was stored gives an empty result, so the dialog keeps its own
    // default.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void Windowplaces::Rememberfolder(std::string_view dialog, const QString& file)
{
    if (!file.isEmpty()) {
        Write(Folderssection, dialog, Bytes(QFileInfo(file).absolutePath()));
    }
}

QByteArray Windowplaces::Geometry(std::string_view window) const
{
    // A missing key decodes to an empty array, which the header documents as "none".
    return QByteArray::fromBase64(QByteArray::fromStdString(Value(Geometrysection, window)));
}

void Windowplaces::Remembergeometry(std::string_view window, const QByteArray& geometry)
{
    Write(Geometrysection, window, geometry.toBase64().toStdString());
}

QStringList Windowplaces::Recentfiles() const
{
    std::string text;
    if (Readinifile(file_, text) != Inireadresult::Read) {
        return {};
    }
    QStringList files;
    // Keys run File1 to File5. Empty slots are skipped, so the list closes any gaps.
    for (int i = 1; i <= Recentfilecount; ++i) {
        const std::string file = Readinivalue(text, Recentsection, "File" + std::to_string(i));
        if (!file.empty()) {
            files << Fromsettings(file);
        }
    }
    return files;
}

void Windowplaces::Writerecent(const QStringList& files)
{
    // One entry at a time keeps the checks of a single write (a name that would not read back).
    for (int i = 0; i < Recentfilecount; ++i) {
        // Slots past the list are written empty. With three files, File4 and File5 are cleared so
        // no stale names remain.
        Write(Recentsection, "File" + std::to_string(i + 1), i < files.size() ? Bytes(files[i]) : "");
    }
}

void Windowplaces::Addrecentfile(const QString& file)
{
    QStringList files = Recentfiles();
    // Moves an existing entry to the front: [a,b,c,d,e] plus c gives [c,a,b,d,e]. Adding f to a
    // full list gives [f,a,b,c,d], and e is dropped.
    files.removeAll(file);
    files.prepend(file);
    while (files.size() > Recentfilecount) {
        files.removeLast();
    }
    Writerecent(files);
}

void Windowplaces::Removerecentfile(const QString& file)
{
    QStringList files = Recentfiles();
    files.removeAll(file);
    Writerecent(files);
}

int Execinremembered(Windowplaces* places, std::string_view name, QFileDialog& dialog)
{
    if (places != nullptr) {
        if (const QString folder = places->Folder(name); !folder.isEmpty()) {
            dialog.setDirectory(folder);
        }
    }
    const int result = dialog.exec();
    // A cancelled dialog, or one with no selection, leaves the remembered folder unchanged.
    if (places != nullptr && result == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        places->Rememberfolder(name, dialog.selectedFiles().constFirst());
    }
    return result;
}

} // namespace skyledger
