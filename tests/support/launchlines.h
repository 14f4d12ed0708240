// Builds launch-log lines for tests: texts placed at 1-based columns, spaces between.
#pragma once

#include "import/reader.h"

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skyledger::test {

/// A line with each text starting at its column.
inline std::string Placed(std::initializer_list<std::pair<int, std::string_view>> fields)
{
    std::string line;
    for (const auto& [column, text] : fields) {
        const auto start = static_cast<std::size_t>(column - 1);
        if (line.size() < start + text.size()) {
            line.resize(start + text.size(), ' ');
        }
        line.replace(start, text.size(), text);
    }
    return line;
}

/// The published layout: markers at 1, 14, 35, 56, 87, 113, 122, 145, 161, 194, 199.
inline constexpr std::array<int, 11> Publishedcolumns{1, 14, 35, 56, 87, 113, 122, 145, 161, 194, 199};

inline std::string Markerline(std::span<const int> columns)
{
    std::string line;
    for (int column : columns) {
        line.resize(static_cast<std::size_t>(column), ' ');
        line[static_cast<std::size_t>(column - 1)] = '#';
    }
    return line;
}

inline std::string Publishedheader()
{
    return Markerline(Publishedcolumns);
}

/// Fields of one line in the published layout; empty texts stay blank.
struct Publishedline {
    std::string_view launchid, date, time, cospar, payload, originalname, satcat, vehicle, number,
        site, flag, ref;

    [[nodiscard]] std::string Text() const
    {
        return Placed({{1, launchid}, {14, date}, {26, time}, {35, cospar}, {56, payload},
                       {87, originalname}, {113, satcat}, {122, vehicle}, {145, number},
                       {161, site}, {194, flag}, {199, ref}});
    }
};

/// Collects what the reader shows, in order.
class Recordingreporter final : public Reporter {
public:
    struct Message {
        Messagekind kind;
        std::string text;
        friend bool operator==(const Message&, const Message&) = default;
    };
    std::vector<Message> messages;

    void Showmessage(Messagekind kind, std::string_view text) override
    {
        messages.push_back({kind, std::string(text)});
    }
};

/// Views of owned lines, for the reader.
class Linelist {
public:
    Linelist(std::initializer_list<std::string> lines) : texts_(lines) { Refresh(); }
    explicit Linelist(std::vector<std::string> lines) : texts_(std::move(lines)) { Refresh(); }
    Linelist(const Linelist& other) : texts_(other.texts_) { Refresh(); }
    Linelist& operator=(const Linelist&) = delete;
    [[nodiscard]] Lines lines() const { return views_; }

private:
    void Refresh()
    {
        views_.assign(texts_.begin(), texts_.end());
    }
    std::vector<std::string> texts_;
    std::vector<std::string_view> views_;
};

} // namespace skyledger::test
