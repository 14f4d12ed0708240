// Every input of the fuzz corpus, the crashes and property failures fuzzing found included,
// through the same property checks as the fuzz targets, in every build.
#include "fuzz/properties.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace skyledger::test {
namespace {

// One fuzz target and the folders that form its corpus, each relative to SKYLEDGER_SOURCE_DIR.
struct Corpus {
    const char* target;
    std::vector<const char*> folders;  // below the source folder
};

void PrintTo(const Corpus& c, std::ostream* out)
{
    *out << c.target;
}

// Collects the regular files directly inside each listed folder and does not enter subfolders.
// Folders that do not exist are skipped silently.
std::vector<std::filesystem::path> Inputs(const Corpus& corpus)
{
    std::vector<std::filesystem::path> inputs;
    for (const char* folder : corpus.folders) {
        const std::filesystem::path path = std::filesystem::path(SKYLEDGER_SOURCE_DIR) / folder;
        if (!std::filesystem::is_directory(path)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    }
    // directory_iterator has no fixed order, so sorting keeps the order of checks the same on
    // every run.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class Fuzzcorpus : public ::testing::TestWithParam<Corpus> {};

// Picks the property check by target name; any name not listed falls through to Checksqlvalue,
// which is how "sqlvalue" is served. A std::exception from a check becomes a non-fatal failure
// naming the file, so one failing input does not hide the rest.
TEST_P(Fuzzcorpus, EveryInputKeepsTheProperties)
{
    const Corpus& corpus = GetParam();
    const std::string target = corpus.target;
    const std::function<void(std::string_view)> check =
        target == "wholeload"       ? std::function<void(std::string_view)>(fuzzing::Checkwholeload)
        : target == "detectcolumns" ? std::function<void(std::string_view)>(fuzzing::Checkdetectcolumns)
        : target == "normalizedate" ? std::function<void(std::string_view)>(fuzzing::Checknormalizedate)
        : target == "normalizetime" ? std::function<void(std::string_view)>(fuzzing::Checknormalizetime)
        : target == "dburl"         ? std::function<void(std::string_view)>(fuzzing::Checkdburl)
                                    : std::function<void(std::string_view)>(fuzzing::Checksqlvalue);
    const auto inputs = Inputs(corpus);
    // Inputs skips missing folders, so without this assertion a misnamed corpus path would pass
    // with no checks at all.
    ASSERT_FALSE(inputs.empty()) << "no corpus for " << target;
    for (const auto& input : inputs) {
        const std::string bytes = Filetext(input);
        try {
            check(bytes);
        } catch (const std::exception& failure) {
            ADD_FAILURE() << input.filename() << ": " << failure.what();
        }
    }
}

// wholeload also reads the samples and the test fixtures, so real launch logs go through the
// whole-load checks too.
INSTANTIATE_TEST_SUITE_P(Targets, Fuzzcorpus,
                         ::testing::Values(Corpus{"wholeload", {"fuzz/corpus/wholeload", "samples", "tests/fixtures"}},
                                           Corpus{"detectcolumns", {"fuzz/corpus/detectcolumns"}},
                                           Corpus{"normalizedate", {"fuzz/corpus/normalizedate"}},
                                           Corpus{"normalizetime", {"fuzz/corpus/normalizetime"}},
                                           Corpus{"sqlvalue", {"fuzz/corpus/sqlvalue"}},
                                           Corpus{"dburl", {"fuzz/corpus/dburl"}}),
                         [](const auto& info) { return std::string(info.param.target); });

} // namespace
} // namespace skyledger::test
