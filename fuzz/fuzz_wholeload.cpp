// The whole load on arbitrary bytes: Readpayloads, then Makesql in all three dialects.
#include "fuzz/properties.h"
#include "fuzz/target.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// errors.txt of every run goes to one folder of this process, removed at exit.
class Workfolder {
public:
    Workfolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "skyledger-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            std::abort();
        }
        path_ = name;
    }
    Workfolder(const Workfolder&) = delete;
    Workfolder& operator=(const Workfolder&) = delete;
    ~Workfolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Workfolder folder;
    return skyledger::fuzzing::Runchecked([&] { skyledger::fuzzing::Checkwholeload(skyledger::fuzzing::Bytes(data, size), folder.path()); });
}
