/*
 * Settles at start-up where the program keeps its own files and registers the program in the
 * shared ini of the documents folder. Findsettingsfolder builds the settings folder from an
 * application-data folder, and a redirect file beside the program overrides it. Settlefolders
 * pairs that folder with the documents folder and then calls Registerprogram.
 * Defaultsettingsfolder supplies the application-data folder from XDG_CONFIG_HOME or HOME for the
 * command line.
 */
#include "foldersettings.h"

#include "inifile.h"
#include "strings.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace skyledger {

namespace fs = std::filesystem;

std::string Withtrailingslash(std::string_view folder)
{
    std::string result(folder);
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

std::string Findsettingsfolder(std::string_view appdatafolder,
                               const std::filesystem::path& programpath)
{
    std::string folder(appdatafolder);
    folder += Settingsfoldername;
    std::error_code error;
    // The error_code overloads throw nothing, and a failed create_directories is ignored: the path
    // is returned even if the folder does not exist.
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
    }
    folder = Withtrailingslash(folder);

    const fs::path redirect = programpath.parent_path() / Redirectfilename;
    if (fs::is_regular_file(redirect, error)) {
        std::string initext;
        // An unreadable redirect file counts as empty, so the key reads as "" and the settings
        // folder becomes empty, meaning names relative to the working folder.
        if (Readinifile(redirect, initext) != Inireadresult::Read) {
            initext.clear();
        }
        folder = Withtrailingslash(Readinivalue(initext, Redirectsection, Redirectkey));
    }
    return folder;
}

std::string Defaulttitle(const std::filesystem::path& programpath)
{
    std::string title = programpath.filename().string();
    // Without a dot find gives npos, and min makes the erase a no-op. For example,
    // "/opt/SkyLedger.CLI" gives "SkyLedger" and then "Skyledger".
    title.erase(std::min(title.find('.'), title.size()));
    if (title.size() > 1) {
        std::transform(title.begin() + 1, title.end(), title.begin() + 1, Asciilower);
    }
    return title;
}

void Registerprogram(std::string_view documentsfolder, const std::filesystem::path& programpath)
{
    const fs::path file = std::string(documentsfolder) + std::string(Sharedinifilename);
    (void)Writeprofilestring(file, Sharedinisection, Defaulttitle(programpath), programpath.string());
}

Foldersettings Settlefolders(std::string_view appdatafolder, std::string_view documentsfolder,
                             const std::filesystem::path& programpath)
{
    Foldersettings folders;
    folders.Settingsfolder = Findsettingsfolder(appdatafolder, programpath);
    folders.Documentsfolder = std::string(documentsfolder);
    Registerprogram(folders.Documentsfolder, programpath);
    return folders;
}

std::string Configfolderfromenvironment()
{
    // Both come from the environment of this process and are read once at start-up.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return Withtrailingslash(config);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        // HOME "/home/u" gives "/home/u/.config/"; the inner call stops a HOME that already ends
        // in "/" from producing "//".
        return Withtrailingslash(Withtrailingslash(home) + ".config");
    }
    return {};
}

std::string Defaultsettingsfolder(const std::filesystem::path& programpath)
{
    return Findsettingsfolder(Configfolderfromenvironment(), programpath);
}

} // namespace skyledger
