#include "rowvalues.h"

#include <algorithm>

namespace skyledger {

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
        case Source::Text:
            value.text = Columntext(record.Text(column.field));
            value.filled = record.Text(column.field).size() >= Width(column.field);
            break;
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
