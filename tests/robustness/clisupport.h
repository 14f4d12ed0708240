// Launch logs and folder helpers for the failure tests of skyledger2sql-cli.
#pragma once

#include "childprocess.h"
#include "tests/support/launchlines.h"
#include "tests/support/tempfolder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef SKYLEDGER_CLI
#error "SKYLEDGER_CLI must name the skyledger2sql-cli binary"
#endif

namespace skyledger::test {

inline const std::string Cli = SKYLEDGER_CLI;

/// A continuation line as the published file has them: it ends after the catalogue column.
inline std::string Continuationline(std::string_view cospar, std::string_view payload, std::string_view satcat)
{
    return Placed({{35, cospar}, {56, payload}, {113, satcat}});
}

/// A launch log in the published layout with `launches` launches of two payloads each; every
/// date converts, so no errors.txt is written. About 330 bytes per launch.
inline std::string Launchlog(std::size_t launches)
{
    std::string log = "#            Launch Date (UTC)    COSPAR\r\n" + Publishedheader() + "\r\n";
    for (std::size_t i = 0; i < launches; ++i) {
        const std::string id = "L" + std::to_string(i);
        const std::string cospar = id + "A";
        const std::string cospar2 = id + "B";
        const std::string payload = "Payload " + std::to_string(i) + "'s";
        log += Publishedline{id, "2001 Jan  5", "1928:34", cospar, payload, "Orig\\name", "S1",
                             "Carrier*", "N1", "Site 1", i % 3 == 0 ? "F" : "S", "Ref 1"}
                   .Text();
        log += "\r\n";
        log += Continuationline(cospar2, "Second", "S2");
        log += "\r\n";
    }
    return log;
}

/// A launch log whose second launch has the date 2001 Feb 30, which does not convert.
inline std::string Logwithbaddate()
{
    return Launchlog(1) +
           Publishedline{"X-1", "2001 Feb 30", "0000", "X-1A", "Bad", "", "S9", "C", "N", "S", "S", "R"}.Text() + "\r\n";
}

/// A launch log that stops at its third line: a continuation line before any launch line.
inline std::string Logwithbadline()
{
    return "#\r\n" + Publishedheader() + "\r\n" + Continuationline("C-1A", "Orphan", "S1") + "\r\n";
}

/// The names in a folder, sorted.
inline std::set<std::string> Names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// The script the command line writes for `log` when nothing fails.
inline std::string Referencescript(const Tempfolder& folder, const std::string& log, const std::string& dialect = "mysql")
{
    const auto input = folder / "reference-input.txt";
    const auto output = folder / "reference.sql";
    Writetext(input, log);
    const Childresult result = Runchild({Cli, "-q", "-d", dialect, "--errors", (folder / "reference-errors.txt").string(),
                                         "-o", output.string(), input.string()});
    std::string script = result.exitcode == 0 ? Filetext(output) : std::string();
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    return script;
}

} // namespace skyledger::test
