// The values the rows of a record receive, column by column, exactly as the script loads them:
// for loaders that put rows into a database without a script.
#pragma once

#include "import/satz.h"
#include "import/schema.h"
#include "sql/sqlscript.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace skyledger {

struct Value {
    const Column* column = nullptr;
    bool isinteger = false;
    long long integer = 0;  // the flag (0 or 1) and the keys
    std::string_view text;  // every other column: the text without quotes
    bool filled = false;    // a text that reached the width of its field (see Appendutf8)
};

/// True for a launch time that PostgreSQL and MariaDB both take as a time of day: one or two
/// digits of hours from 0 to 23, a colon, one or two digits of minutes from 0 to 59; or 24:00.
/// The scripts carry any time as it stands.
[[nodiscard]] bool Istimeofday(std::string_view text) noexcept;

class Rowvalues {
public:
    /// The values of `table`'s row of `record`, in column order; valid until the next call.
    std::span<const Value> Row(Table table, const Satz& record, const Rownumbers& numbers);

private:
    std::array<Value, Rocketcolumncount> values_{};
    std::string date_;
    std::array<std::string, Rocketcolumncount> nulfree_;  // texts that held a NUL, without it
};

} // namespace skyledger
