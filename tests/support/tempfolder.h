// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace skyledger::test {

// Each instance owns one new folder, made by mkdtemp, which replaces XXXXXX with unique characters
// and creates the folder itself. Copying is deleted so that only one destructor removes it.
class Tempfolder {
public:
    Tempfolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyledger-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    Tempfolder(const Tempfolder&) = delete;
    Tempfolder& operator=(const Tempfolder&) = delete;
    // Gives the owner full rights first, so a test that took them away from the folder can still
    // have it removed. Errors go to an error_code, so the destructor never throws.
    ~Tempfolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    // A path inside the folder; nothing is created.
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Reads in binary so CR LF reach the caller unchanged. A file that cannot be opened gives an empty
// string.
inline std::string Filetext(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file and writes the bytes as given, with no line-ending translation.
inline void Writetext(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace skyledger::test
