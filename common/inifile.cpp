#include "inifile.h"

#include "strings.h"
#include "textfile.h"

#include <optional>
#include <system_error>
#include <vector>

namespace skyledger {

namespace {

namespace fs = std::filesystem;

// One line of an ini text: where its text lies and how long its line break is.
struct Iniline {
    std::size_t begin;
    std::size_t end;       // just past the text, before the break
    std::size_t breaklength;

    [[nodiscard]] std::string_view text(std::string_view all) const
    {
        return all.substr(begin, end - begin);
    }
};

std::vector<Iniline> Splitinilines(std::string_view text)
{
    std::vector<Iniline> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t lf = text.find('\n', begin);
        if (lf == std::string_view::npos) {
            lines.push_back({begin, text.size(), 0});
            break;
        }
        const bool crlf = lf > begin && text[lf - 1] == '\r';
        lines.push_back({begin, crlf ? lf - 1 : lf, crlf ? 2u : 1u});
        begin = lf + 1;
    }
    return lines;
}

// The name of a section line "[name]", or nothing for any other line.
std::optional<std::string_view> Sectionname(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(trimmed.substr(1, close - 1));
}

struct Keyvalue {
    std::string_view key;
    std::string_view value;
};

// The key and value of a line "key = value"; nothing for comments and other lines.
std::optional<Keyvalue> Entry(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Keyvalue{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// Where `key` of the first section named `section` stands among `lines` of `text`.
struct Keyplace {
    std::optional<std::size_t> keyline;    // the key's own line
    std::string_view value;                // its value, when there is a key line
    std::optional<std::size_t> lastentry;  // the section line or its last entry; none without the section
};

Keyplace Findkey(std::string_view text, const std::vector<Iniline>& lines, std::string_view section,
                 std::string_view key)
{
    Keyplace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i].text(text);
        if (const auto name = Sectionname(line)) {
            if (place.lastentry) {
                break;  // only the first section of that name counts
            }
            if (Sameignoringcase(*name, section)) {
                place.lastentry = i;
            }
        } else if (place.lastentry) {
            if (const auto entry = Entry(line)) {
                if (Sameignoringcase(entry->key, key)) {
                    place.keyline = i;
                    place.value = entry->value;
                    break;
                }
                place.lastentry = i;
            }
        }
    }
    return place;
}

std::string_view Linebreakof(std::string_view text) noexcept
{
    if (text.find("\r\n") != std::string_view::npos) {
        return "\r\n";
    }
    return text.find('\n') != std::string_view::npos ? "\n" : "\r\n";
}

bool Holdslinebreak(std::string_view text) noexcept
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

Inireadresult Readinifile(const std::filesystem::path& file, std::string& contents)
{
    std::error_code error;
    if (!fs::exists(file, error)) {
        return error ? Inireadresult::Failed : Inireadresult::Missing;
    }
    try {
        contents = Readtextfile(file);
        return Inireadresult::Read;
    } catch (const Filefailure&) {
        return Inireadresult::Failed;
    }
}

std::string Readinivalue(std::string_view initext, std::string_view section, std::string_view key)
{
    return std::string(Findkey(initext, Splitinilines(initext), section, key).value);
}

std::string Writeinivalue(std::string_view initext, std::string_view section, std::string_view key,
                          std::string_view value)
{
    const std::string_view linebreak = Linebreakof(initext);
    std::string keyline;
    keyline.append(key).append("=").append(value);

    const std::vector<Iniline> lines = Splitinilines(initext);
    const Keyplace place = Findkey(initext, lines, section, key);
    std::string result(initext);
    if (place.keyline) {
        const Iniline& line = lines[*place.keyline];
        result.replace(line.begin, line.end - line.begin, keyline);
        return result;
    }
    if (place.lastentry) {
        const Iniline& after = lines[*place.lastentry];
        if (after.breaklength == 0) {
            result.insert(after.end, std::string(linebreak) + keyline);
        } else {
            result.insert(after.end + after.breaklength, keyline + std::string(linebreak));
        }
        return result;
    }
    if (!result.empty() && result.back() != '\n' && result.back() != '\r') {
        result += linebreak;
    }
    result.append("[").append(section).append("]").append(linebreak);
    result.append(keyline).append(linebreak);
    return result;
}

bool Writeprofilestring(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value)
{
    // A line break inside a name or value would split the entry and corrupt the shared file.
    if (key.empty() || Holdslinebreak(section) || Holdslinebreak(key) || Holdslinebreak(value) ||
        key.find('=') != std::string_view::npos) {
        return false;
    }
    std::string contents;
    if (Readinifile(file, contents) == Inireadresult::Failed) {
        return false;
    }
    const std::string updated = Writeinivalue(contents, section, key, value);
    // A key that does not read back as itself (one that looks like a section line or a comment)
    // would disturb the shared file for every program that reads it.
    if (!Findkey(updated, Splitinilines(updated), section, key).keyline) {
        return false;
    }
    if (updated == contents) {
        return true;
    }
    try {
        Writefileatomically(file, updated);
        return true;
    } catch (const Filefailure&) {
        return false;
    }
}

} // namespace skyledger
