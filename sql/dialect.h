// The SQL dialects: one entry of texts and rules each, so that a dialect is added in one place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace skyledger {

enum class Sqldialect : std::uint8_t { MySQL = 0, SQLite = 1, MSSQL = 2, PostgreSQL = 3 };

struct Dialecttraits {
    Sqldialect dialect;
    /// Its name on the command line.
    std::string_view name;
    /// Its entry in the window's SQL menu, and that entry's object name.
    std::string_view caption;
    std::string_view menuentry;
    /// The statements that open the script: the database, then dropping the old tables.
    std::span<const std::string_view> databasegroup;
    std::span<const std::string_view> droptables;
    /// How a table definition begins, before the table's name.
    std::string_view createtable;
    std::string_view starttransaction;
    /// A backslash in a quoted text is an escape character and is doubled.
    bool escapesbackslash;
    /// The type of the Success column and the values it is given.
    std::string_view flagtype = "Bit";
    std::string_view falsevalue = "0";
    std::string_view truevalue = "1";
    /// Table definitions are transactional: the one transaction begins before the old tables are
    /// dropped and commits after the indexes, so a failed run changes nothing.
    bool transactionaldefinitions = false;
    /// Texts are written as UTF-8 characters (Utf8text) rather than as the log's bytes.
    bool utf8text = false;
    /// A second name on the command line.
    std::string_view alias = {};
};

namespace dialecttexts {
// The script holds the log's 8-bit bytes; MySQL's latin1 is Windows-1252, their reading, so every
// client sends them as what they are, whatever its own character set (UTF-8 in today's clients).
inline constexpr std::array<std::string_view, 4> Mysqldatabase{
    "SET NAMES latin1;", "Drop Database if exists Skyledger;", "Create Database Skyledger;", "Use Skyledger;"};
inline constexpr std::array<std::string_view, 4> Mssqldatabase{
    "IF not exists(SELECT * FROM sys.databases WHERE name = 'Skyledger')", "CREATE DATABASE Skyledger;", "GO",
    "Use Skyledger;"};
inline constexpr std::array<std::string_view, 2> Drops{"DROP TABLE if exists payloads;",
                                                        "DROP TABLE if exists rocket;"};
inline constexpr std::array<std::string_view, 6> Mssqldrops{
    "IF exists(SELECT * FROM sys.tables WHERE name = 'payloads')", "DROP TABLE payloads", "GO",
    "IF exists(SELECT * FROM sys.tables WHERE name = 'rocket')", "DROP TABLE rocket", "GO"};
// psql takes the script in UTF-8 and quotes as the standard has them, whatever the session says.
inline constexpr std::array<std::string_view, 2> Postgresdatabase{"SET client_encoding = 'UTF8';",
                                                                  "SET standard_conforming_strings = on;"};
} // namespace dialecttexts

/// Every dialect, in the order of the window's SQL menu.
inline constexpr std::array<Dialecttraits, 4> Dialects{{
    {Sqldialect::MySQL, "mysql", "MySQL", "MySQL1", dialecttexts::Mysqldatabase, dialecttexts::Drops,
     "CREATE TABLE IF NOT EXISTS ", "START TRANSACTION;", true},
    {Sqldialect::SQLite, "sqlite", "SQLite", "SQLite1", {}, dialecttexts::Drops, "CREATE TABLE IF NOT EXISTS ",
     "begin;", false},
    // SQL Server knows no "IF NOT EXISTS" in CREATE TABLE; both tables were dropped just before.
    {Sqldialect::MSSQL, "mssql", "MS SQL", "MSSQL1", dialecttexts::Mssqldatabase, dialecttexts::Mssqldrops,
     "CREATE TABLE ", "BEGIN TRANSACTION;", false},
    // The script runs in the database psql is connected to.
    {Sqldialect::PostgreSQL, "postgresql", "PostgreSQL", "PostgreSQL1", dialecttexts::Postgresdatabase,
     dialecttexts::Drops, "CREATE TABLE IF NOT EXISTS ", "BEGIN;", false, "boolean", "FALSE", "TRUE", true, true,
     "postgres"},
}};

[[nodiscard]] constexpr const Dialecttraits& Traits(Sqldialect dialect) noexcept
{
    for (const auto& traits : Dialects) {
        if (traits.dialect == dialect) {
            return traits;
        }
    }
    return Dialects.front();
}

/// The dialect of a command-line name, if there is one.
[[nodiscard]] constexpr std::optional<Sqldialect> Dialectnamed(std::string_view name) noexcept
{
    for (const auto& traits : Dialects) {
        if (traits.name == name || (!traits.alias.empty() && traits.alias == name)) {
            return traits.dialect;
        }
    }
    return std::nullopt;
}

} // namespace skyledger
