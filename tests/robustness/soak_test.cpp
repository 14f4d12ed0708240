// 10,000 conversions of random small launch logs in one process, the way the window converts
// again and again: the memory and the open files must not grow.
#include "import/launchstore.h"
#include "import/reader.h"
#include "common/textfile.h"
#include "sql/sqlscript.h"
#include "tests/support/launchlines.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#define SKYLEDGER_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKYLEDGER_SOAK_SANITIZED 1
#endif
#endif

namespace skyledger::test {
namespace {


struct Memory {
    long rsskib = 0;   // resident now
    long peakkib = 0;  // resident at most so far
    long files = 0;    // open file descriptors
};

Memory Measure()
{
    Memory memory;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        std::sscanf(line, "VmRSS: %ld", &memory.rsskib);
        std::sscanf(line, "VmHWM: %ld", &memory.peakkib);
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++memory.files;
    }
    return memory;
}

// Random small launch logs: header lines, launch and continuation lines with texts that are
// hard to quote, dates that do not convert, blank, short and binary lines, mixed line ends.
class Loggenerator {
public:
    explicit Loggenerator(unsigned seed) : random_(seed) {}

    std::string Next(std::size_t maxlines)
    {
        std::string log;
        const std::size_t lines = Pick(maxlines + 1);
        for (std::size_t i = 0; i < lines; ++i) {
            log += Line(i);
            log += Pick(4) == 0 ? "\n" : Pick(10) == 0 ? "\r" : "\r\n";
        }
        return log;
    }

private:
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string Text()
    {
        static constexpr const char* texts[] = {"Sat", "Kid's Sat", "C:\\", "a'b'c", "*Star*", "x'); DROP TABLE rocket; --",
                                                "", "  ", "Long name that is cut to its field maximum here", "\xe9t\xe9"};
        return texts[Pick(std::size(texts))];
    }

    std::string Line(std::size_t index)
    {
        // Two header lines, a launch line, then anything; some loads stop at a bad line.
        switch (index < 2 ? 0 : index == 2 ? 11 : Pick(12)) {
        case 0:
            return index == 0 ? std::string("#  titles") : Publishedheader();
        case 1:
            return {};
        case 2: {
            std::string bytes(Pick(250), ' ');
            for (char& c : bytes) {
                c = static_cast<char>(Pick(256));
            }
            return bytes;
        }
        case 3:
            return std::string(Pick(40), 'x');
        case 4:
        case 5:
        case 6: {
            const std::string cospar = "C-" + std::to_string(index), payload = Text(), vehicle = Text(), site = Text();
            return Publishedline{"", "", "", cospar, payload, Text(), "S", vehicle, Text(), site,
                                 Pick(2) ? "S" : " ", Text()}
                .Text();
        }
        default: {
            static constexpr const char* dates[] = {"2001 Jan  5", "1957 oct  4", "2001 Feb 30", "2001 Sept 5", "", "99 dec 31"};
            // The first launch line has no line before it to fill blank launch data from.
            const auto launchtext = [&] { return index == 2 ? std::string("Given") : Text(); };
            const std::string id = "L-" + std::to_string(index) + Text(), payload = Text(), vehicle = launchtext(),
                              number = launchtext(), site = launchtext(), ref = launchtext();
            return Publishedline{id, dates[Pick(std::size(dates))], Pick(2) ? "1928:34" : "", "A", payload, Text(), "S1",
                                 vehicle, number, site, Pick(2) ? "S" : "F", ref}
                .Text();
        }
        }
    }

    std::mt19937 random_;
};

TEST(Soak, TenThousandConversionsKeepMemoryAndFilesFlat)
{
    const char* configured = std::getenv("SKYLEDGER_SOAK_ITERATIONS");
    const long iterations = configured != nullptr ? std::atol(configured) : 10000;
    const long warmup = iterations / 10;
    Tempfolder folder;
    Loggenerator generator(20261212);
    Launchstore store;  // one store for the whole run, like the window's
    Memory start;
    long stopped = 0, failedwrites = 0;

    for (long i = 0; i < iterations; ++i) {
        if (i == warmup) {
            start = Measure();
        }
        const std::string log = generator.Next(30);
        Textsource source(log);
        Launchstore loaded;
        if (Readlaunchlog(source, loaded).Failure) {
            ++stopped;
        }
        store = std::move(loaded);
        const auto dialect = Dialects[static_cast<std::size_t>(i) % Dialects.size()].dialect;
        Scriptfile script((folder / "out.sql").string());
        Makesql(store, dialect, script);
        script.Commit();
        if (i % 10 == 0) {
            try {
                Scriptfile unwritable((folder / "missing" / "out.sql").string());
                Makesql(store, dialect, unwritable);
                unwritable.Commit();
            } catch (const Filefailure&) {
                ++failedwrites;
            }
        }
    }
    const Memory end = Measure();

    std::printf("soak: %ld conversions (%ld stopped at a bad line, %ld failed writes)\n"
                "soak: after %ld: resident %ld KiB, peak %ld KiB, %ld open files\n"
                "soak: at the end: resident %ld KiB, peak %ld KiB, %ld open files\n",
                iterations, stopped, failedwrites, warmup, start.rsskib, start.peakkib, start.files, end.rsskib,
                end.peakkib, end.files);
    RecordProperty("start_peak_kib", std::to_string(start.peakkib));
    RecordProperty("end_peak_kib", std::to_string(end.peakkib));
    EXPECT_EQ(end.files, start.files) << "open files grew";
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"out.sql"})) << "temporary files were left behind";
#ifndef SKYLEDGER_SOAK_SANITIZED
    // The sanitizers and valgrind hold freed memory back on purpose; without them the resident
    // size is flat.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
        return;
    }
    EXPECT_LT(end.rsskib - start.rsskib, 1024) << "resident memory grew by " << end.rsskib - start.rsskib << " KiB";
    EXPECT_LT(end.peakkib - start.peakkib, 1024) << "peak memory grew by " << end.peakkib - start.peakkib << " KiB";
#endif
}

} // namespace
} // namespace skyledger::test
