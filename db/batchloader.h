// What the server loaders share: rows as tab-separated text in batches, the form that both
// PostgreSQL's COPY and MariaDB's LOAD DATA read, and the failure they report.
#pragma once

#include "import/reader.h"
#include "sql/rowvalues.h"

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skyledger {

/// A database server that cannot be reached or refuses the load: the message names the server
/// (its URL with the password masked) and gives the server's own reason, on one line.
class Dbfailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// `shown` and the reason of a client library or server (its line breaks become blanks).
[[nodiscard]] std::string Failuretext(std::string_view shown, std::string_view reason);

/// Rows of one table as tab-separated lines, each ending in LF: texts as UTF-8 (Appendutf8) with
/// backslash, tab, LF and CR written as \\, \t, \n and \r; numbers and the flag as decimal digits.
class Tsvrows {
public:
    void Add(std::span<const Value> row);
    void Clear() noexcept
    {
        text_.clear();
        rows_ = 0;
    }
    [[nodiscard]] std::string_view Text() const noexcept { return text_; }
    [[nodiscard]] std::size_t Rows() const noexcept { return rows_; }

private:
    std::string text_;
    std::string characters_;
    std::size_t rows_ = 0;
};

/// A consumer that gathers the rows of both tables in batches and hands them to Send() - rocket
/// rows first, so that every payload's launch is in before the payload - whenever one batch is
/// full, and the rest by Flush(). A launch time the servers would refuse throws Loadfailure
/// naming the log's line before anything of it is sent.
class Batchloader : public Recordconsumer {
public:
    void Take(const Satz& record) final;

    /// Rows handed to the database so far, both tables counted.
    [[nodiscard]] std::size_t Rowssent() const noexcept { return sent_; }
    /// Payloads that came before any launch (lid 0), which a foreign key refuses.
    [[nodiscard]] std::size_t Payloadsbeforeanylaunch() const noexcept { return orphans_; }

protected:
    /// Sends the rows of `table`; throws Dbfailure.
    virtual void Send(Table table, const Tsvrows& rows) = 0;
    /// Sends the rows gathered so far.
    void Flush();

private:
    static constexpr std::size_t Batchbytes = std::size_t{8} << 20;

    Rowcounter counter_;
    Rowvalues values_;
    Tsvrows rocket_;
    Tsvrows payloads_;
    std::size_t sent_ = 0;
    std::size_t orphans_ = 0;
};

} // namespace skyledger
