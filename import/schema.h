// The record fields of the launch log and the columns of the two tables they fill, in one place:
// the store's field sizes, the table definitions and the row values are all made from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace skyledger {

/// The fields of a record, in record order.
enum class Field : std::uint8_t {
    Launchid,
    LaunchDate,
    LaunchTime,
    Cospar,
    Payload,
    Originalname,
    Satcat,
    LaunchVehicle,
    Launchnumber,
    Launchsite,
    Ref,
    DateCode,
    Success,
};

inline constexpr std::size_t Fieldcount = 13;
/// The fields that hold text: Launchid to Ref.
inline constexpr std::size_t Textfieldcount = 11;

struct Fieldinfo {
    std::string_view name;  // also the name of the column it fills
    std::size_t width;      // the most characters the record keeps; 0 for the date value and the flag
};

inline constexpr std::array<Fieldinfo, Fieldcount> Fields{{
    {"Launchid", 12},
    {"LaunchDate", 10},
    {"LaunchTime", 5},
    {"Cospar", 15},
    {"Payload", 30},
    {"Originalname", 25},
    {"Satcat", 28},
    {"LaunchVehicle", 20},
    {"Launchnumber", 16},
    {"Launchsite", 21},
    {"Ref", 94},
    {"DateCode", 0},
    {"Success", 0},
}};

[[nodiscard]] constexpr const Fieldinfo& Info(Field field) noexcept
{
    return Fields[static_cast<std::size_t>(field)];
}

[[nodiscard]] constexpr std::size_t Width(Field field) noexcept
{
    return Info(field).width;
}

enum class Table : std::uint8_t { Rocket, Payloads };

/// Where a column's value comes from.
enum class Source : std::uint8_t {
    Text,         // the record's text field, as a text value
    Date,         // the date value, as "YYYY.MM.DD"
    Time,         // the launch time, trimmed; a blank time is "00:00"
    Flag,         // the success flag, 0 or 1
    Launchkey,    // the launch's running number, from 1
    Recordindex,  // the record's index in the store, from 0
};

/// The SQL type of a column: VarChar of the field's width, or one of the fixed types.
enum class Sqltype : std::uint8_t { Varchar, Date, Time, Bit, Integer };

struct Column {
    Table table;
    std::string_view name;
    Sqltype type;
    Source source;
    Field field;  // the field a Text column takes its value and width from
};

/// Every column of both tables, in table order. The rocket row comes before the payloads row of
/// the record that starts a launch.
inline constexpr std::array<Column, 15> Columns{{
    {Table::Rocket, "Launchid", Sqltype::Varchar, Source::Text, Field::Launchid},
    {Table::Rocket, "LaunchDate", Sqltype::Date, Source::Date, Field::DateCode},
    {Table::Rocket, "LaunchTime", Sqltype::Time, Source::Time, Field::LaunchTime},
    {Table::Rocket, "LaunchVehicle", Sqltype::Varchar, Source::Text, Field::LaunchVehicle},
    {Table::Rocket, "Launchnumber", Sqltype::Varchar, Source::Text, Field::Launchnumber},
    {Table::Rocket, "Launchsite", Sqltype::Varchar, Source::Text, Field::Launchsite},
    {Table::Rocket, "Success", Sqltype::Bit, Source::Flag, Field::Success},
    {Table::Rocket, "Lid", Sqltype::Integer, Source::Launchkey, Field::Launchid},
    {Table::Payloads, "Cospar", Sqltype::Varchar, Source::Text, Field::Cospar},
    {Table::Payloads, "Payload", Sqltype::Varchar, Source::Text, Field::Payload},
    {Table::Payloads, "Originalname", Sqltype::Varchar, Source::Text, Field::Originalname},
    {Table::Payloads, "Satcat", Sqltype::Varchar, Source::Text, Field::Satcat},
    {Table::Payloads, "Ref", Sqltype::Varchar, Source::Text, Field::Ref},
    {Table::Payloads, "pid", Sqltype::Integer, Source::Recordindex, Field::Launchid},
    {Table::Payloads, "lid", Sqltype::Integer, Source::Launchkey, Field::Launchid},
}};

inline constexpr std::size_t Rocketcolumncount = 8;
inline constexpr std::size_t Payloadscolumncount = 7;

/// The columns of one table, in order.
[[nodiscard]] constexpr std::array<Column, Rocketcolumncount> Rocketcolumns() noexcept
{
    std::array<Column, Rocketcolumncount> columns{};
    for (std::size_t i = 0; i < Rocketcolumncount; ++i) {
        columns[i] = Columns[i];
    }
    return columns;
}

[[nodiscard]] constexpr std::array<Column, Payloadscolumncount> Payloadscolumns() noexcept
{
    std::array<Column, Payloadscolumncount> columns{};
    for (std::size_t i = 0; i < Payloadscolumncount; ++i) {
        columns[i] = Columns[Rocketcolumncount + i];
    }
    return columns;
}

static_assert(Rocketcolumncount + Payloadscolumncount == Columns.size());

[[nodiscard]] constexpr std::string_view Tablename(Table table) noexcept
{
    return table == Table::Rocket ? "rocket" : "payloads";
}

/// The three indexes: name, table, and the field whose column they cover.
struct Index {
    std::string_view name;
    Table table;
    Field field;
};

inline constexpr std::array<Index, 3> Indexes{{
    {"rockindex", Table::Rocket, Field::LaunchVehicle},
    {"payloadindex", Table::Payloads, Field::Payload},
    {"alternatenameindex", Table::Payloads, Field::Originalname},
}};

} // namespace skyledger
