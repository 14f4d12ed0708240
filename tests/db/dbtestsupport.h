// What the load tests against the database servers share: rows of texts, the environment that
// scripts/postgres.sh and scripts/mariadb.sh set, the input files, fresh database names, waiting
// for a condition, and the command-line program run with its errors file in a test's folder.
#pragma once

#include "tests/robustness/childprocess.h"
#include "tests/support/tempfolder.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace skyledger::test {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

/// The variable's value, empty when it is not set.
inline std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline std::string Sourcefile(std::string_view relative)
{
    return (std::filesystem::path(SKYLEDGER_SOURCE_DIR) / relative).string();
}

/// The log with the values that are hard to quote, and the sample log.
inline const std::string Fixture = Sourcefile("tests/fixtures/databases.txt");
inline const std::string Sample = Sourcefile("samples/skyledger.txt");

/// A name that starts with `prefix` and no other test uses at the same time.
inline std::string Freshname(std::string_view prefix)
{
    static std::atomic<int> counter{0};
    std::random_device random;
    return std::string(prefix) + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(random() % 100000);
}

/// Asks `condition` every 50 ms until it holds (true) or `limit` has passed (false).
inline bool Waitfor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    using namespace std::chrono_literals;
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

/// Runs the command-line program with `arguments` after it and `before` in front of it (such as
/// /usr/bin/env and variables), its errors file in `folder`.
inline Childresult Runcli(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                          std::vector<std::string> before)
{
    std::vector<std::string> args = std::move(before);
    args.push_back(SKYLEDGER_CLI);
    args.push_back("--errors");
    args.push_back((folder / "errors.txt").string());
    args.insert(args.end(), arguments.begin(), arguments.end());
    return Runchild(args);
}

/// Writes `text` to the file `name` in `folder` and gives back its path.
inline std::filesystem::path Writelog(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& text)
{
    const auto path = folder / name;
    Writetext(path, text);
    return path;
}

} // namespace skyledger::test
