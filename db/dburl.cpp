#include "dburl.h"

#include "common/strings.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace skyledger {

namespace {

constexpr std::string_view Mask = "****";

// TLS in libpq's words, for MariaDB as for PostgreSQL.
constexpr std::array<std::string_view, 5> Sslmodes{"disable", "prefer", "require", "verify-ca", "verify-full"};

struct Scheme {
    std::string_view prefix;
    Dbkind kind;
};

constexpr std::array<Scheme, 5> Schemes{{
    {"postgresql://", Dbkind::Postgresql},
    {"postgres://", Dbkind::Postgresql},
    {"mariadb://", Dbkind::Mariadb},
    {"mysql://", Dbkind::Mariadb},
    {"sqlite:", Dbkind::Sqlite},
}};

[[noreturn]] void Fail(std::string_view shown, std::string_view problem)
{
    throw Urlerror("bad database URL " + std::string(shown) + ": " + std::string(problem));
}

bool Iscontrol(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

int Hexvalue(char c)
{
    if (Isasciidigit(c)) {
        return c - '0';
    }
    const char lower = Asciilower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// `text` with its %XX escapes decoded.
std::string Percentdecoded(std::string_view text, std::string_view shown, std::string_view what)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? Hexvalue(text[i + 1]) : -1;
        const int low = high >= 0 ? Hexvalue(text[i + 2]) : -1;
        if (low < 0) {
            Fail(shown, "the " + std::string(what) + " holds a % that is not followed by two hex digits");
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The port of "HOST:PORT": digits only, 1 to 65535.
unsigned Parseport(std::string_view digits, std::string_view shown)
{
    if (digits.empty() || digits.size() > 5 || !std::ranges::all_of(digits, Isasciidigit)) {
        Fail(shown, "the port \"" + std::string(digits) + "\" is not a number from 1 to 65535");
    }
    unsigned port = 0;
    for (char c : digits) {
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port == 0 || port > 65535) {
        Fail(shown, "the port \"" + std::string(digits) + "\" is not a number from 1 to 65535");
    }
    return port;
}

bool Ishostchar(char c)
{
    return Isasciialnum(c) || c == '.' || c == '-' || c == '_';
}

// One HOST[:PORT] of an authority: a name or address, or an IPv6 address in brackets.
// libpq also takes a percent-encoded socket folder as the host, MariaDB a name or address only.
void Splithostport(std::string_view hostport, std::string_view shown, std::string_view& host, unsigned& port,
                   bool percentescapes)
{
    std::string_view rest = hostport;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) {
            Fail(shown, "the host's [ has no ]");
        }
        host = rest.substr(1, close - 1);
        if (host.empty() || !std::ranges::all_of(host, [](char c) { return Hexvalue(c) >= 0 || c == ':' || c == '.'; })) {
            Fail(shown, "the host in brackets is not an IPv6 address");
        }
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            Fail(shown, "stray characters after the host's ]");
        }
    } else {
        host = rest.substr(0, rest.find(':'));
        rest.remove_prefix(host.size());
        for (char c : host) {
            if (!Ishostchar(c) && !(percentescapes && c == '%')) {
                Fail(shown, std::string("the host holds the character \"") + (Iscontrol(c) ? '?' : c) +
                                "\", which no host name has");
            }
        }
    }
    port = 0;
    if (rest.starts_with(':')) {
        port = Parseport(rest.substr(1), shown);
    }
}

// The parts of scheme://USERINFO@AUTHORITY/PATH?QUERY#FRAGMENT after the scheme.
struct Parts {
    std::optional<std::string_view> userinfo;
    std::string_view authority;
    std::optional<std::string_view> path;  // without its leading "/"
    std::optional<std::string_view> query;
};

// The user part ends at the last @ before the parameters, so that a password may hold a "/".
Parts Split(std::string_view rest, std::string_view shown)
{
    if (rest.find('#') != std::string_view::npos) {
        Fail(shown, "a database URL has no #fragment");
    }
    Parts parts;
    const auto queryat = rest.find('?');
    if (queryat != std::string_view::npos) {
        parts.query = rest.substr(queryat + 1);
        rest = rest.substr(0, queryat);
    }
    const auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        parts.userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
    }
    const auto pathat = rest.find('/');
    if (pathat != std::string_view::npos) {
        parts.path = rest.substr(pathat + 1);
        rest = rest.substr(0, pathat);
    }
    parts.authority = rest;
    return parts;
}

void Parsemariadb(std::string_view rest, Dburl& url)
{
    const std::string_view shown = url.shown;
    const Parts parts = Split(rest, shown);
    if (parts.userinfo) {
        const auto colon = parts.userinfo->find(':');
        url.user = Percentdecoded(parts.userinfo->substr(0, colon), shown, "user");
        if (colon != std::string_view::npos) {
            url.password = Percentdecoded(parts.userinfo->substr(colon + 1), shown, "password");
        }
        if (url.user.empty()) {
            Fail(shown, "the user before the @ is empty");
        }
        if (std::ranges::any_of(url.user, Iscontrol)) {
            Fail(shown, "the user holds a control character");
        }
    }
    if (parts.authority.find(',') != std::string_view::npos) {
        Fail(shown, "MariaDB takes one host, not a list");
    }
    std::string_view host;
    Splithostport(parts.authority, shown, host, url.port, false);
    url.host = host;
    if (parts.path && !parts.path->empty()) {
        url.database = Percentdecoded(*parts.path, shown, "database name");
        if (url.database.size() > 64 ||
            std::ranges::any_of(url.database, [](char c) { return Iscontrol(c) || c == '/' || c == '\\' || c == '.'; })) {
            std::string name = url.database;
            std::ranges::replace_if(name, Iscontrol, '?');
            Fail(shown, "the database name \"" + name + "\" is not a MariaDB database name");
        }
    }
    if (parts.query) {
        std::string_view query = *parts.query;
        while (!query.empty()) {
            const std::string_view pair = query.substr(0, query.find('&'));
            query.remove_prefix(std::min(query.size(), pair.size() + 1));
            const std::string_view name = pair.substr(0, pair.find('='));
            const std::string_view value = pair.substr(std::min(pair.size(), name.size() + 1));
            if ((name == "socket" || name == "sslrootcert") && value.empty()) {
                Fail(shown, "the parameter \"" + std::string(name) + "\" needs a value");
            }
            if (name == "socket" || name == "sslrootcert") {
                std::string& field = name == "socket" ? url.socket : url.sslrootcert;
                field = Percentdecoded(value, shown, name);
                if (std::ranges::any_of(field, Iscontrol)) {
                    Fail(shown, "the " + std::string(name) + " holds a control character");
                }
            } else if (name == "sslmode") {
                url.sslmode = value;
                if (std::ranges::find(Sslmodes, url.sslmode) == Sslmodes.end()) {
                    Fail(shown, "sslmode takes disable, prefer, require, verify-ca or verify-full");
                }
            } else {
                Fail(shown, "unknown parameter \"" + std::string(name) +
                                "\" (a MariaDB URL takes socket=PATH, sslmode=MODE and sslrootcert=FILE)");
            }
        }
    }
}

// Checks what libpq would refuse as well, reading the URL as libpq does: the user part ends at
// the first "@" before any "/", the hosts (a list, each with its own port) at the first "/" or
// "?". libpq takes any host text (a name, an address, a percent-encoded socket folder).
void Checkpostgres(std::string_view rest, std::string_view shown)
{
    const auto userend = rest.find_first_of("@/");
    if (userend != std::string_view::npos && rest[userend] == '@') {
        rest.remove_prefix(userend + 1);
    }
    const std::string_view hosts = rest.substr(0, rest.find_first_of("/?"));
    for (std::string_view list = hosts;;) {
        const std::string_view one = list.substr(0, list.find(','));
        if (one.starts_with('[')) {
            std::string_view host;
            unsigned port = 0;
            Splithostport(one, shown, host, port, true);
        } else if (const auto colon = one.find(':'); colon != std::string_view::npos) {
            (void)Parseport(one.substr(colon + 1), shown);
        }
        if (one.size() == list.size()) {
            break;
        }
        list.remove_prefix(one.size() + 1);
    }
}

} // namespace

namespace {

Dburl Parseunscrubbed(std::string_view text)
{
    Dburl url;
    url.shown = Shownurl(text);
    const std::string_view shown = url.shown;
    const Scheme* scheme = nullptr;
    for (const Scheme& candidate : Schemes) {
        if (Startswithignoringcase(text, candidate.prefix)) {
            scheme = &candidate;
            break;
        }
    }
    if (scheme == nullptr) {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos || colon == 0 ||
            !std::ranges::all_of(text.substr(0, colon), [](char c) { return Isasciialnum(c) || c == '+'; })) {
            Fail(shown, "it begins with no scheme; use one of\n" + std::string(Dburlforms));
        }
        Fail(shown, "unknown scheme \"" + std::string(text.substr(0, colon)) + ":\"; use one of\n" +
                        std::string(Dburlforms));
    }
    url.kind = scheme->kind;
    const std::string_view rest = text.substr(scheme->prefix.size());
    if (url.kind != Dbkind::Sqlite && std::ranges::any_of(text, [](char c) { return Iscontrol(c) || c == ' '; })) {
        Fail(shown, "it holds a blank or a control character (write a blank as %20)");
    }
    switch (url.kind) {
    case Dbkind::Postgresql:
        Checkpostgres(rest, shown);
        // libpq knows the scheme only in small letters (else it reads a keyword=value string).
        url.text = std::string(scheme->prefix) + std::string(rest);
        break;
    case Dbkind::Mariadb:
        Parsemariadb(rest, url);
        break;
    case Dbkind::Sqlite:
        if (rest.empty()) {
            Fail(shown, "sqlite: needs the path of the database file");
        }
        url.path = rest;
        break;
    }
    return url;
}

} // namespace

Dburl Parsedburl(std::string_view text)
{
    try {
        return Parseunscrubbed(text);
    } catch (const Urlerror& error) {
        // A problem may quote a piece of the URL that is a password the way a library reads it.
        const std::string prefix = "bad database URL " + Shownurl(text) + ": ";
        const std::string_view message = error.what();
        if (!message.starts_with(prefix)) {
            throw;
        }
        throw Urlerror(prefix + Scrubbed(message.substr(prefix.size()), Passwordtexts(text)));
    }
}

namespace {

// %XX escapes decoded where they are whole; anything else kept as it stands.
std::string Lenientlydecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? Hexvalue(text[i + 1]) : -1;
        const int low = high >= 0 ? Hexvalue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

// Where a URL may hold a password, read in every way a library may read it:
// - USER:PASSWORD@ after "://": from the first ":" up to the last "@" of the whole text, since a
//   password may hold an unescaped "@", "?" or "/" (libpq ends the user part at the first "@",
//   our MariaDB reading at the last one before the parameters);
// - the value of every parameter whose name, percent escapes decoded and read without case, ends
//   in "password" (password=, PASSWORD=, %70assword=, sslpassword=), up to the next "&".
std::vector<Span> Passwordspans(std::string_view text)
{
    std::vector<Span> spans;
    const auto scheme = text.find("://");
    if (scheme != std::string_view::npos) {
        const std::size_t userinfo = scheme + 3;
        const auto at = text.rfind('@');
        const auto colon = text.find(':', userinfo);
        if (at != std::string_view::npos && at >= userinfo && colon != std::string_view::npos && colon < at) {
            spans.push_back({colon + 1, at});
        }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '?' && text[i] != '&') {
            continue;
        }
        const std::size_t key = i + 1;
        const auto equals = text.find('=', key);
        if (equals == std::string_view::npos) {
            break;
        }
        const std::string_view name = text.substr(key, equals - key);
        if (name.find('&') != std::string_view::npos || name.find('?') != std::string_view::npos) {
            continue;
        }
        std::string decoded = Lenientlydecoded(name);
        std::ranges::transform(decoded, decoded.begin(), Asciilower);
        if (!decoded.ends_with("password")) {
            continue;
        }
        const auto end = text.find('&', equals + 1);
        spans.push_back({equals + 1, end == std::string_view::npos ? text.size() : end});
    }
    return spans;
}

// One pass of Maskedurl: every span replaced by the mask, overlapping spans as one.
std::string Maskonce(std::string_view text)
{
    std::vector<Span> spans = Passwordspans(text);
    std::ranges::sort(spans, [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < spans.size();) {
        Span merged = spans[i];
        for (++i; i < spans.size() && spans[i].begin <= merged.end; ++i) {
            merged.end = std::max(merged.end, spans[i].end);
        }
        out.append(text.substr(at, merged.begin - at));
        out.append(Mask);
        at = merged.end;
    }
    out.append(text.substr(at));
    return out;
}

} // namespace

std::string Maskedurl(std::string_view text)
{
    // A masked part may have hidden what made another part look like a password (an @, a ?, a
    // "://"): masking again until nothing changes leaves nothing that still looks like one.
    std::string out(text);
    for (int pass = 0; pass < 16; ++pass) {
        std::string next = Maskonce(out);
        if (next == out) {
            break;
        }
        out = std::move(next);
    }
    return out;
}

void Wipepasswords(std::span<char> text) noexcept
{
    try {
        for (const Span& span : Passwordspans(std::string_view(text.data(), text.size()))) {
            std::fill(text.begin() + static_cast<std::ptrdiff_t>(span.begin),
                      text.begin() + static_cast<std::ptrdiff_t>(span.end), 'x');
        }
    } catch (const std::bad_alloc&) {
        std::fill(text.begin(), text.end(), 'x');
    }
}

std::vector<std::string> Passwordtexts(std::string_view url)
{
    std::vector<std::string> texts;
    const auto add = [&](std::string_view piece) {
        for (const std::string& text : {std::string(piece), Lenientlydecoded(piece)}) {
            if (!text.empty() && std::ranges::find(texts, text) == texts.end()) {
                texts.push_back(text);
            }
        }
    };
    for (const Span& span : Passwordspans(url)) {
        const std::string_view whole = url.substr(span.begin, span.end - span.begin);
        add(whole);
        // Where a reader ends the user part at an earlier "@", the password is what comes before.
        for (auto at = whole.find('@'); at != std::string_view::npos; at = whole.find('@', at + 1)) {
            add(whole.substr(0, at));
        }
        // Where a reader of the URL ends the user part elsewhere (at another "@", at a "?", "/"
        // or ":"), it takes the pieces between for a password, host, port, path or parameter.
        // Pieces of fewer than four characters give little away and would garble every word.
        for (std::string_view rest = whole; !rest.empty();) {
            const auto cut = rest.find_first_of("@?/:&=,#");
            if (const std::string_view piece = rest.substr(0, cut); piece.size() >= 4) {
                add(piece);
            }
            rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
        }
    }
    return texts;
}

std::string Scrubbed(std::string_view message, const std::vector<std::string>& passwords)
{
    std::vector<std::string> sorted = passwords;
    // The longest first, so that a password's piece does not leave the rest of it standing.
    std::ranges::sort(sorted, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string out(message);
    for (const std::string& password : sorted) {
        if (password.empty()) {
            continue;
        }
        for (auto at = out.find(password); at != std::string::npos; at = out.find(password, at + Mask.size())) {
            out.replace(at, password.size(), Mask);
        }
    }
    return out;
}

std::string Shownurl(std::string_view text)
{
    std::string shown = Maskedurl(text);
    std::ranges::replace_if(shown, Iscontrol, '?');
    return shown;
}

namespace {

std::string Encoded(std::string_view text, std::string_view keep)
{
    static constexpr std::string_view Hex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        if (Isasciialnum(c) || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        }
    }
    return out;
}

} // namespace

std::string Dburltext(const Dbfields& fields, bool withpassword)
{
    if (fields.kind == Dbkind::Sqlite) {
        return "sqlite:" + fields.database;
    }
    std::string url = fields.kind == Dbkind::Postgresql ? "postgresql://" : "mariadb://";
    if (!fields.user.empty()) {
        url += Encoded(fields.user, "-_.~");
        if (withpassword && !fields.password.empty()) {
            url += ':' + Encoded(fields.password, "-_.~");
        }
        url += '@';
    }
    url += fields.host.find(':') != std::string::npos ? "[" + fields.host + "]" : Encoded(fields.host, "-_.");
    if (fields.port != 0) {
        url += ':' + std::to_string(fields.port);
    }
    if (!fields.database.empty()) {
        url += '/' + Encoded(fields.database, "-_$");
    }
    char separator = '?';
    const auto parameter = [&](std::string_view name, const std::string& value) {
        if (!value.empty()) {
            url += separator;
            url += name;
            url += '=';
            url += Encoded(value, "-_./~");
            separator = '&';
        }
    };
    parameter(fields.kind == Dbkind::Postgresql ? "host" : "socket", fields.socket);
    parameter("sslmode", fields.sslmode);
    parameter("sslrootcert", fields.sslrootcert);
    return url;
}

Dbfields Fieldsof(const Dburl& url)
{
    Dbfields fields;
    fields.kind = url.kind;
    if (url.kind == Dbkind::Sqlite) {
        fields.database = url.path;
        return fields;
    }
    fields.host = url.host;
    fields.port = url.port;
    fields.user = url.user;
    fields.password = url.password.value_or("");
    fields.database = url.database;
    fields.socket = url.socket;
    fields.sslmode = url.sslmode;
    fields.sslrootcert = url.sslrootcert;
    return fields;
}

} // namespace skyledger
