// The platform's special folders, by the shell's folder numbers that the settings use.
#pragma once

#include <string>

namespace skyledger {

/// The folder numbers asked for: the per-user application-data (configuration) folder and the
/// user's documents folder.
enum Specialfolderid : int { Personalfolder = 5, Appdatafolder = 26 };

/// The folder's path with a trailing "/", or empty when the platform cannot name it.
/// Needs a QCoreApplication.
[[nodiscard]] std::string Getspecialfolder(int id);

} // namespace skyledger
