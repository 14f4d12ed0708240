// Where the program keeps what it writes for itself (the settings folder, home of "errors.txt"),
// the user's documents folder, and the program's entry in the maker's shared "Vantora.ini".
// Standard library only: the window supplies the special folders through Qt, the command line
// from the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace skyledger {

/// The two folders settled once at start-up. Each is a path ending in "/", or empty (names
/// built on an empty folder are relative to the working folder).
struct Foldersettings {
    std::string Settingsfolder;
    std::string Documentsfolder;
};

inline constexpr std::string_view Redirectfilename = "usethis.ini";
inline constexpr std::string_view Redirectsection = "Settingsdir";
inline constexpr std::string_view Redirectkey = "Dir";
inline constexpr std::string_view Sharedinifilename = "Vantora.ini";
inline constexpr std::string_view Sharedinisection = "Vantora";
inline constexpr std::string_view Settingsfoldername = "Vantora";

/// `folder` with a "/" appended unless it is empty or already ends in one.
[[nodiscard]] std::string Withtrailingslash(std::string_view folder);

/// The settings folder: `appdatafolder` followed by "Vantora/" (created when missing, failures
/// unreported), unless "usethis.ini" beside the program redirects it with key "Dir" of section
/// "Settingsdir" - then that value with a trailing "/", or empty when the key is missing.
/// The redirected folder is neither tested nor created.
[[nodiscard]] std::string Findsettingsfolder(std::string_view appdatafolder,
                                             const std::filesystem::path& programpath);

/// The title a program gets before it sets one: its file name without folder and without
/// everything from the first dot on, every character after the first in lower case.
[[nodiscard]] std::string Defaulttitle(const std::filesystem::path& programpath);

/// Writes the program's entry into "Vantora.ini" of `documentsfolder`: section "Vantora",
/// the default title as key, the program's full file name as value. Failures are ignored.
void Registerprogram(std::string_view documentsfolder, const std::filesystem::path& programpath);

/// The start-up step: settles both folders from the platform's special folders (each given with
/// a trailing "/" or empty) and registers the program.
[[nodiscard]] Foldersettings Settlefolders(std::string_view appdatafolder,
                                           std::string_view documentsfolder,
                                           const std::filesystem::path& programpath);

/// The per-user configuration folder from the environment, as a program without a window
/// toolkit finds it: $XDG_CONFIG_HOME, else $HOME/.config; with a trailing "/", or empty.
[[nodiscard]] std::string Configfolderfromenvironment();

/// The settings folder for the command line: Findsettingsfolder on the configuration folder
/// from the environment.
[[nodiscard]] std::string Defaultsettingsfolder(const std::filesystem::path& programpath);

} // namespace skyledger
