#include "dburl.h"

#include "common/strings.h"

#include <algorithm>
#include <array>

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

void Checkpostgres(std::string_view rest, std::string_view shown)
{
    const Parts parts = Split(rest, shown);
    // libpq takes a list of hosts, each with its own port.
    std::string_view authority = parts.authority;
    while (true) {
        const auto comma = authority.find(',');
        std::string_view host;
        unsigned port = 0;
        Splithostport(authority.substr(0, comma), shown, host, port, true);
        if (comma == std::string_view::npos) {
            break;
        }
        authority.remove_prefix(comma + 1);
    }
    if (parts.path && parts.path->find('/') != std::string_view::npos) {
        Fail(shown, "the database name holds a /");
    }
}

} // namespace

Dburl Parsedburl(std::string_view text)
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
        url.text = text;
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

namespace {

// One pass of Maskedurl.
std::string Maskonce(std::string out)
{
    // The password of USER:PASSWORD@ after "://": up to the last @ before the parameters.
    const auto start = out.find("://");
    if (start != std::string::npos) {
        const std::size_t userinfo = start + 3;
        const auto query = out.find('?', userinfo);
        const std::size_t end = query == std::string::npos ? out.size() : query;
        const auto at = end > userinfo ? out.rfind('@', end - 1) : std::string::npos;
        if (at != std::string::npos && at >= userinfo) {
            const auto colon = out.find(':', userinfo);
            if (colon != std::string::npos && colon < at) {
                out.replace(colon + 1, at - colon - 1, Mask);
            }
        }
    }
    // password=... among the parameters, up to the next & (libpq's keyword of the same name).
    const auto query = out.find('?');
    for (auto at = query == std::string::npos ? std::string::npos : out.find("password=", query);
         at != std::string::npos; at = out.find("password=", at + 1)) {
        if (out[at - 1] != '?' && out[at - 1] != '&') {
            continue;
        }
        const std::size_t value = at + 9;
        const auto end = out.find('&', value);
        out.replace(value, (end == std::string::npos ? out.size() : end) - value, Mask);
    }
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
