/*
 * Maps the two folder numbers to Qt's writable standard locations and gives the path in the
 * file-name encoding with a trailing slash. Any other number gives an empty string.
 */
#include "userfolders.h"

#include "common/foldersettings.h"

#include <QFile>
#include <QStandardPaths>

namespace skyledger {

std::string Getspecialfolder(int id)
{
    QStandardPaths::StandardLocation location;
    switch (id) {
    case Appdatafolder:
        location = QStandardPaths::GenericConfigLocation;
        break;
    case Personalfolder:
        location = QStandardPaths::DocumentsLocation;
        break;
    default:
        return {};
    }
    return Withtrailingslash(QFile::encodeName(QStandardPaths::writableLocation(location)).toStdString());
}

} // namespace skyledger
