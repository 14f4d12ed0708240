// What the window remembers between runs beside the connections: the last folder of each file
// dialog, the size and place of the main and the data window, and the recent launch logs. Kept in
// "window.ini" of the settings folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string_view>

class QFileDialog;

namespace skyledger {

inline constexpr std::string_view Windowplacesfilename = "window.ini";
inline constexpr int Recentfilecount = 5;

class Windowplaces {
public:
    /// Places kept in `file`; a file that is missing or cannot be read remembers nothing, and one
    /// that cannot be written forgets silently.
    explicit Windowplaces(std::filesystem::path file) : file_(std::move(file)) {}

    /// The last folder of the dialog `dialog` ("Open", "Save", ...); empty when none is known or
    /// it is gone.
    [[nodiscard]] QString Folder(std::string_view dialog) const;
    /// Remembers the folder of `file` (a file's full name) for `dialog`.
    void Rememberfolder(std::string_view dialog, const QString& file);

    /// The saved geometry of the window `window` (QWidget::saveGeometry), empty when none.
    [[nodiscard]] QByteArray Geometry(std::string_view window) const;
    void Remembergeometry(std::string_view window, const QByteArray& geometry);

    /// The recent launch logs, the last one first, at most Recentfilecount.
    [[nodiscard]] QStringList Recentfiles() const;
    /// Puts `file` first among the recent files, dropping an older entry of it.
    void Addrecentfile(const QString& file);
    void Removerecentfile(const QString& file);

private:
    [[nodiscard]] std::string Value(std::string_view section, std::string_view key) const;
    void Write(std::string_view section, std::string_view key, std::string_view value);
    void Writerecent(const QStringList& files);

    std::filesystem::path file_;
};

/// Opens `dialog` in the last folder of `name` (when known), runs it, and on acceptance
/// remembers the folder of its first chosen file. Gives what exec() gives.
int Execinremembered(Windowplaces* places, std::string_view name, QFileDialog& dialog);

} // namespace skyledger
