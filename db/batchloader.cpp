/*
 * Turns parsed records into tab-separated batches for the server loaders. Take() numbers each
 * record with the row counter, builds a rocket row only when the record starts a launch (checking
 * its time first), always builds a payload row, and calls Flush() once either table's text reaches
 * Batchbytes. Flush() hands rocket rows to Send() before payload rows, then empties both.
 * Failuretext puts a library's reason on one line.
 */
#include "batchloader.h"

#include "common/utf8.h"

#include <charconv>
#include <stdexcept>

namespace skyledger {

// Runs of blanks, tabs and line breaks become one blank, and leading and trailing blanks go:
// "ERROR:\n  bad\n" gives "ERROR: bad", and a reason of only blanks gives "unknown failure".
std::string Failuretext(std::string_view shown, std::string_view reason)
{
    std::string line;
    for (char c : reason) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!line.empty() && line.back() != ' ') {
                line += ' ';
            }
        } else if (c != ' ' || (!line.empty() && line.back() != ' ')) {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return std::string(shown) + ": " + (line.empty() ? std::string("unknown failure") : line);
}

void Tsvrows::Add(std::span<const Value> row)
{
    bool first = true;
    for (const Value& value : row) {
        if (!first) {
            text_ += '\t';
        }
        first = false;
        if (value.isinteger) {
            char digits[24];
            // to_chars writes no terminator, so the digits are appended up to result.ptr.
            const auto result = std::to_chars(digits, digits + sizeof digits, value.integer);
            text_.append(digits, result.ptr);
            continue;
        }
        // Appendutf8 appends, so the reused scratch buffer must be emptied for each value.
        characters_.clear();
        Appendutf8(characters_, value.text, value.filled);
        // Escaping runs after the conversion, so it applies to the bytes actually sent.
        for (const char c : characters_) {
            switch (c) {
            case '\\': text_ += "\\\\"; break;
            case '\t': text_ += "\\t"; break;
            case '\n': text_ += "\\n"; break;
            case '\r': text_ += "\\r"; break;
            default: text_ += c;
            }
        }
    }
    text_ += '\n';
    ++rows_;
}

namespace {

// A value the servers would refuse, checked here so that the message names the log's line.
void Checktime(std::span<const Value> row, const Satz& record)
{
    for (const Value& value : row) {
        if (value.column->source != Source::Time || Istimeofday(value.text)) {
            continue;
        }
        std::string shown;
        for (const char c : value.text) {
            shown += c >= ' ' && c <= '~' ? c : '?';
        }
        const std::string reason = "the launch time (" + std::string(value.column->name) + ") \"" +
                                   shown + "\" is not a time of day";
        // A record with no log line is named by its launch id instead.
        if (record.Line == 0) {
            throw std::runtime_error("launch " + std::string(Columntext(record.Launchid.view())) + ": " + reason);
        }
        throw Loadfailure(record.Line, reason);
    }
}

} // namespace

void Batchloader::Take(const Satz& record)
{
    const Rownumbers numbers = counter_.Next(record);
    // A payload with launch number 0 is counted but still added to the payload batch.
    orphans_ += numbers.launch == 0 ? 1 : 0;
    if (numbers.startslaunch) {
        const std::span<const Value> row = values_.Row(Table::Rocket, record, numbers);
        Checktime(row, record);
        rocket_.Add(row);
    }
    payloads_.Add(values_.Row(Table::Payloads, record, numbers));
    // The size is checked after adding, so a batch may pass Batchbytes by one row.
    if (rocket_.Text().size() >= Batchbytes || payloads_.Text().size() >= Batchbytes) {
        Flush();
    }
}

void Batchloader::Flush()
{
    for (Tsvrows* rows : {&rocket_, &payloads_}) {
        if (rows->Rows() == 0) {
            continue;
        }
        Send(rows == &rocket_ ? Table::Rocket : Table::Payloads, *rows);
        sent_ += rows->Rows();
        // If Send() throws, sent_ is unchanged and the rows stay gathered.
        rows->Clear();
    }
}

} // namespace skyledger
