// Reads a launch log into the window's store and says how large the store is against the file.
#include "import/launchstore.h"
#include "import/reader.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: skyledger-storesize LOGFILE\n");
        return 2;
    }
    try {
        skyledger::Filesource source(argv[1]);
        skyledger::Launchstore store;
        const skyledger::Readreport report = skyledger::Readlaunchlog(source, store);
        std::printf("%zu %llu %zu\n", store.size(), static_cast<unsigned long long>(report.Bytesread),
                    store.Memoryused());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "skyledger-storesize: %s\n", failure.what());
        return 1;
    }
}
