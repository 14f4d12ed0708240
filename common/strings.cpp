#include "strings.h"

namespace skyledger {

std::string_view Trim(std::string_view text) noexcept
{
    while (!text.empty() && Isblankchar(text.front())) {
        text.remove_prefix(1);
    }
    // Fixed columns end in long runs of spaces: drop them eight at a time first.
    constexpr std::string_view Eightspaces = "        ";
    while (text.size() >= Eightspaces.size() && text.ends_with(Eightspaces)) {
        text.remove_suffix(Eightspaces.size());
    }
    while (!text.empty() && Isblankchar(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace skyledger
