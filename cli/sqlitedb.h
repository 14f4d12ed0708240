// Builds a ready SQLite database file from an SQLite script.
#pragma once

#include <filesystem>
#include "sql/sqlscript.h"

namespace skyledger {

/// Runs the entries of `script` into a new database and puts it at `path`. An existing file is replaced only
/// when the whole script ran. Throws Filefailure naming the file and SQLite's reason.
void Buildsqlitedatabase(const std::filesystem::path& path, const Sqllist& script);

} // namespace skyledger
