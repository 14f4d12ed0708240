// Property checks shared by the fuzz targets and the corpus replay test. Each check runs one
// input through a part of the core and throws Propertyfailure when a promise of that part does
// not hold; failures the core reports on purpose (Loadfailure, Filefailure) are part of the
// checked behaviour, anything else thrown escapes as a fault.
#pragma once

#include "sql/sqlscript.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skyledger::fuzzing {

class Propertyfailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// The whole load: `bytes` read by the reading pass (at once and in small pieces) and kept in the
/// window's store, then the script written in every dialect.
void Checkwholeload(std::string_view bytes);

/// Detectcolumns and Countmarkers on the lines of `bytes`, then every field window of every line
/// cut with the table found.
void Checkdetectcolumns(std::string_view bytes);

/// Normalizedate and Zeropad against their rules, Convertdate on the result and on the raw text,
/// and a date value from the first bytes through Formatdatecode and back.
void Checknormalizedate(std::string_view bytes);

/// Normalizetime against its rule.
void Checknormalizetime(std::string_view bytes);

/// Sqlvalue and Appendsqlvalue in every dialect: the literal reads back, under that dialect's
/// quoting rules, as exactly the trimmed text, and ends where it should.
void Checksqlvalue(std::string_view bytes);

/// Parsedburl on arbitrary text: it gives a URL or a Urlerror and nothing else; the password
/// never shows in how the URL is named, a MariaDB URL written back from its parts reads as the
/// same parts, and masking a masked URL changes nothing.
void Checkdburl(std::string_view bytes);

/// Reads one quoted literal at the front of `sql` the way the dialect's SQL parser does and
/// removes it from `sql`. Throws Propertyfailure when `sql` does not start with a well-formed
/// literal (for MySQL a backslash must be doubled, since it would escape what follows; no
/// dialect may hold a NUL, at which SQL tools end the statement).
std::string Readliteral(std::string_view& sql, Sqldialect dialect);

/// The text a quoted value must read back as: "-" for an empty text, else the text without
/// the characters below code 33 at either end and without NUL characters.
std::string Expectedvalue(std::string_view text);

} // namespace skyledger::fuzzing
