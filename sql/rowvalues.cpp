#include "rowvalues.h"

#include <algorithm>

namespace skyledger {

bool Istimeofday(std::string_view text) noexcept
{
    // One or two digits on each side of the colon.
    const auto number = [](std::string_view digits, int& value) {
        value = 0;
        if (digits.empty() || digits.size() > 2) {
            return false;
        }
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        return true;
    };
    const std::size_t colon = text.find(':');
    int hour = 0;
    int minute = 0;
    if (colon == std::string_view::npos || !number(text.substr(0, colon), hour) ||
        !number(text.substr(colon + 1), minute)) {
        return false;
    }
    return (hour <= 23 && minute <= 59) || (hour == 24 && minute == 0);
}

std::span<const Value> Rowvalues::Row(Table table, const Satz& record, const Rownumbers& numbers)
{
    std::size_t count = 0;
    for (const Column& column : Columns) {
        if (column.table != table) {
            continue;
        }
        Value& value = values_[count];
        value = Value{};
        value.column = &column;
        switch (column.source) {
        case Source::Text: {
            // A text shorter than its field is stored with one blank after it: only a text
            // that ends without that blank filled its field and may have been cut there.
            const std::string_view stored = record.Text(column.field);
            value.text = Columntext(stored);
            value.filled = stored.size() >= Width(column.field) && stored.back() != ' ';
            break;
        }
        case Source::Date:
            date_ = Formatdatecode(record.DateCode);
            value.text = date_;
            break;
        case Source::Time:
            value.text = Timetext(record.LaunchTime.view());
            break;
        case Source::Flag:
            value.isinteger = true;
            value.integer = record.Success ? 1 : 0;
            break;
        case Source::Launchkey:
            value.isinteger = true;
            value.integer = numbers.launch;
            break;
        case Source::Recordindex:
            value.isinteger = true;
            value.integer = numbers.index;
            break;
        }
        // A NUL ends a statement for SQL tools, so the script leaves it out; so does every row.
        if (value.text.find('\0') != std::string_view::npos) {
            std::string& copy = nulfree_[count];
            copy.assign(value.text);
            std::erase(copy, '\0');
            value.text = copy;
        }
        ++count;
    }
    return {values_.data(), count};
}

} // namespace skyledger
