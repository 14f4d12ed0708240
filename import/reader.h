// Reads the lines of a launch log into the payload store.
#pragma once

#include "launchlog.h"
#include "satz.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace skyledger {

enum class Messagekind { Error, Information };

/// How the reader speaks to the user. The window shows modal message boxes; the command line
/// writes to standard error.
class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void Showmessage(Messagekind kind, std::string_view text) = 0;
};

inline constexpr std::string_view Wrongformatmessage = "Wrong File Format !";
inline constexpr std::string_view Errorsfilename = "errors.txt";

/// n followed by " Entrys (Payloads) were processed."
[[nodiscard]] std::string Countmessage(std::size_t count);

/// What one load reads and writes besides the lines.
struct Importstate {
    Satzarray Payloadstore;
    Columnstarts Columns;
};

/// Reads `lines` into `state.Payloadstore`, one record per line that is neither a header line
/// nor blank. Lines whose launch date does not convert are saved to `errorsfile` (replacing it
/// atomically; nothing is written when every date converts). With `report`, the count message
/// is shown at the end. A bad line stops the load with a Loadfailure after the records before it
/// have been kept, the error list written and the count shown.
void Readpayloads(Lines lines, bool report, Importstate& state, Reporter& reporter,
                  const std::filesystem::path& errorsfile);

/// "DD.MM.YYYY" from a raw date such as "2001 Jan  5", or 12 spaces when it does not split
/// into year, month and day.
[[nodiscard]] std::string Normalizedate(std::string_view text);

/// "hh:mm" from the first four characters of a raw time, padded with zeros.
[[nodiscard]] std::string Normalizetime(std::string_view text);

/// The last `width` characters of "0000" followed by `text`.
[[nodiscard]] std::string Zeropad(std::string_view text, std::size_t width);

/// `text` without any "*".
[[nodiscard]] std::string Removestars(std::string_view text);

/// Days since 30 December 1899 for a "DD.MM.YYYY" text that is a calendar date with a year
/// from 1 to 9999; false for anything else.
[[nodiscard]] bool Convertdate(std::string_view text, double& datecode) noexcept;

} // namespace skyledger
