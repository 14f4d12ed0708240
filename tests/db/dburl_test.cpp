// Database URLs: what each form gives, what is refused and why, and that no message shows a
// password.
#include "db/dburl.h"

#include <gtest/gtest.h>

#include <string>

namespace skyledger {
namespace {

struct Mariadbcase {
    const char* name;
    const char* url;
    const char* user;
    const char* password;  // nullptr: none in the URL
    const char* host;
    unsigned port;
    const char* database;
    const char* socket;
    const char* sslmode = "";
    const char* sslrootcert = "";
};

class Mariadbform : public testing::TestWithParam<Mariadbcase> {};

TEST_P(Mariadbform, GivesItsParts)
{
    const Mariadbcase& c = GetParam();
    const Dburl url = Parsedburl(c.url);
    EXPECT_EQ(url.kind, Dbkind::Mariadb);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password.has_value(), c.password != nullptr);
    if (c.password != nullptr && url.password) {
        EXPECT_EQ(*url.password, c.password);
    }
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.database, c.database);
    EXPECT_EQ(url.socket, c.socket);
    EXPECT_EQ(url.sslmode, c.sslmode);
    EXPECT_EQ(url.sslrootcert, c.sslrootcert);
    // Written back from its fields and read again, the parts stay; without the password, none.
    EXPECT_EQ(Fieldsof(Parsedburl(Dburltext(Fieldsof(url), true))), Fieldsof(url));
    const Dburl bare = Parsedburl(Dburltext(Fieldsof(url), false));
    EXPECT_FALSE(bare.password.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Mariadbform,
    testing::Values(
        Mariadbcase{"Bare", "mariadb://", "", nullptr, "", 0, "Skyledger", ""},
        Mariadbcase{"HostOnly", "mysql://db.example", "", nullptr, "db.example", 0, "Skyledger", ""},
        Mariadbcase{"Everything", "mariadb://loader:s3cret@db.example:3307/Launches", "loader", "s3cret",
                    "db.example", 3307, "Launches", ""},
        Mariadbcase{"EmptyPassword", "mariadb://loader:@127.0.0.1/", "loader", "", "127.0.0.1", 0, "Skyledger", ""},
        Mariadbcase{"Escapes", "mariadb://us%40er:p%2Fw%3A%25@h/Sky%20DB", "us@er", "p/w:%", "h", 0, "Sky DB", ""},
        Mariadbcase{"RawSlashInPassword", "mariadb://u:a/b@h/d", "u", "a/b", "h", 0, "d", ""},
        Mariadbcase{"Socket", "mariadb://root@localhost/x?socket=/run/mysqld/mysqld.sock", "root", nullptr,
                    "localhost", 0, "x", "/run/mysqld/mysqld.sock"},
        Mariadbcase{"Tls", "mariadb://u@db.example/x?sslmode=verify-full&sslrootcert=/etc/ca%20s.pem", "u", nullptr,
                    "db.example", 0, "x", "", "verify-full", "/etc/ca s.pem"},
        Mariadbcase{"TlsBesideSocket", "mariadb://u@localhost/x?socket=/s&sslmode=disable", "u", nullptr, "localhost",
                    0, "x", "/s", "disable"},
        Mariadbcase{"Ipv6", "MySQL://u@[::1]:3306", "u", nullptr, "::1", 3306, "Skyledger", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dburl, PostgresqlUrlGoesToLibpqAsItStands)
{
    for (const char* text : {"postgresql:///skyledger?host=/run/postgresql", "postgres://u:pw@h1:5432,h2:5433/db",
                             "postgresql://", "postgresql://[::1]/db?sslmode=require"}) {
        const Dburl url = Parsedburl(text);
        EXPECT_EQ(url.kind, Dbkind::Postgresql) << text;
        EXPECT_EQ(url.text, text);
    }
}

TEST(Dburl, FieldsOfADialogMakeTheirUrl)
{
    const struct {
        Dbfields fields;
        const char* url;
    } cases[] = {
        {{Dbkind::Postgresql, "db.example", 5433, "loader", "p w", "sky", "", "", ""},
         "postgresql://loader:p%20w@db.example:5433/sky"},
        {{Dbkind::Postgresql, "", 0, "postgres", "", "", "/run/postgresql", "", ""}, "postgresql://postgres@?host=/run/postgresql"},
        {{Dbkind::Mariadb, "::1", 3306, "", "", "Skyledger", "", "", ""}, "mariadb://[::1]:3306/Skyledger"},
        {{Dbkind::Mariadb, "localhost", 0, "root", "", "Sky", "/run/mysqld/mysqld.sock", "", ""},
         "mariadb://root@localhost/Sky?socket=/run/mysqld/mysqld.sock"},
        {{Dbkind::Sqlite, "", 0, "", "", "/tmp/sky.db", "", "", ""}, "sqlite:/tmp/sky.db"},
        {{Dbkind::Mariadb, "db.example", 0, "loader", "", "Sky", "", "verify-full", "/etc/ssl/ca.pem"},
         "mariadb://loader@db.example/Sky?sslmode=verify-full&sslrootcert=/etc/ssl/ca.pem"},
        {{Dbkind::Postgresql, "", 0, "", "", "sky", "/run/postgresql", "require", ""},
         "postgresql:///sky?host=/run/postgresql&sslmode=require"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Dburltext(c.fields, true), c.url);
        EXPECT_NO_THROW((void)Parsedburl(c.url)) << c.url;
    }
}

TEST(Dburl, SqliteTakesThePathAfterTheColon)
{
    const Dburl url = Parsedburl("sqlite:out/sky ledger.db");
    EXPECT_EQ(url.kind, Dbkind::Sqlite);
    EXPECT_EQ(url.path, "out/sky ledger.db");
}

struct Badcase {
    const char* name;
    const char* url;
    const char* message;
};

class Badurl : public testing::TestWithParam<Badcase> {};

TEST_P(Badurl, IsRefusedWithItsReasonAndNoPassword)
{
    try {
        (void)Parsedburl(GetParam().url);
        FAIL() << "accepted " << GetParam().url;
    } catch (const Urlerror& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
        EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, Badurl,
    testing::Values(
        Badcase{"NoScheme", "db.example/Skyledger", "begins with no scheme"},
        Badcase{"Empty", "", "begins with no scheme"},
        Badcase{"UnknownScheme", "oracle://u:hunter2@h/db", "unknown scheme \"oracle:\""},
        Badcase{"PortNotANumber", "mariadb://u:hunter2@h:33o6/db", "the port \"33o6\" is not a number"},
        Badcase{"PortZero", "mysql://h:0", "the port \"0\""},
        Badcase{"PortTooBig", "postgresql://h:65536/db", "the port \"65536\""},
        Badcase{"EmptyPort", "mariadb://h:/db", "the port \"\""},
        Badcase{"Blank", "mariadb://u:hunter2@my host/db", "blank or a control character"},
        Badcase{"ControlCharacter", "postgresql://h/d\tb", "blank or a control character"},
        Badcase{"StrayCharacterInHost", "mariadb://u:hunter2@ho<st/db", "the host holds the character \"<\""},
        Badcase{"StrayAfterBracket", "postgresql://[::1]x/db", "stray characters after the host's ]"},
        Badcase{"Fragment", "mariadb://h/db#top", "no #fragment"},
        Badcase{"UnknownParameter", "mariadb://h/db?ssl=1", "unknown parameter \"ssl\""},
        Badcase{"UnknownSslmode", "mariadb://h/db?sslmode=allow", "sslmode takes disable, prefer, require, verify-ca or verify-full"},
        Badcase{"EmptySslrootcert", "mariadb://h/db?sslrootcert=", "the parameter \"sslrootcert\" needs a value"},
        Badcase{"BadEscape", "mariadb://u:hunter2%zz@h/db", "% that is not followed by two hex digits"},
        Badcase{"HostList", "mariadb://a,b/db", "one host, not a list"},
        Badcase{"DatabaseWithSlash", "mariadb://h/a/b", "not a MariaDB database name"},
        Badcase{"SqliteWithoutPath", "sqlite:", "needs the path"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dburl, MaskedUrlHidesEveryPassword)
{
    const struct {
        const char* url;
        const char* masked;
    } cases[] = {
        {"mariadb://loader:hunter2@db.example/x", "mariadb://loader:****@db.example/x"},
        {"postgresql://u:hunter2@h:5432/db?sslmode=require", "postgresql://u:****@h:5432/db?sslmode=require"},
        {"postgresql:///db?user=u&password=hunter2&host=/tmp", "postgresql:///db?user=u&password=****&host=/tmp"},
        {"mysql://u:hun/ter@2@h", "mysql://u:****@h"},
        {"postgresql://u:hun?ter2@h/db", "postgresql://u:****@h/db"},
        {"postgresql://u:hun@ter2@h/db?sslmode=require", "postgresql://u:****@h/db?sslmode=require"},
        {"postgresql:///db?%70assword=hunter2&user=u", "postgresql:///db?%70assword=****&user=u"},
        {"postgresql:///db?PASSWORD=hunter2", "postgresql:///db?PASSWORD=****"},
        {"postgresql:///db?sslpassword=hunter2", "postgresql:///db?sslpassword=****"},
        {"postgresql://u:hunter2@h/db?password=hunter3", "postgresql://u:****@h/db?password=****"},
        {"mariadb://u@h/db", "mariadb://u@h/db"},
        {"postgresql://h:5432/db", "postgresql://h:5432/db"},
        {"sqlite:a:b@c", "sqlite:a:b@c"},
        {"not a url", "not a url"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Maskedurl(c.url), c.masked);
    }
    Dburl url = Parsedburl("mariadb://loader:hunter2@h:3307/x?socket=/s");
    EXPECT_EQ(url.shown, "mariadb://loader:****@h:3307/x?socket=/s");
    EXPECT_EQ(Dburltext(Fieldsof(url), false), "mariadb://loader@h:3307/x?socket=/s");
}

// A library's message may quote any piece of a password the way it split the URL: each is
// replaced, also percent-decoded, and what is no password stays.
TEST(Dburl, ScrubbedHidesThePasswordAndItsPieces)
{
    const struct {
        const char* url;
        const char* message;
        const char* scrubbed;
    } cases[] = {
        {"postgresql://u:hunt%zzer2@h/db", "invalid percent-encoded token: \"hunt%zzer2\"",
         "invalid percent-encoded token: \"****\""},
        {"postgresql://u:hunter@2xyzabc@/db", "could not translate host name \"2xyzabc@\"",
         "could not translate host name \"****@\""},
        {"postgresql://u:hunter?2xyzabc@/db", "the port \"hunter\" is no number", "the port \"****\" is no number"},
        {"postgresql:///db?password=p%40ss-word", "wrong p@ss-word", "wrong ****"},
        {"postgresql:///db?user=u", "role \"u\" does not exist", "role \"u\" does not exist"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scrubbed(c.message, Passwordtexts(c.url)), c.scrubbed) << c.url;
    }
}

// The command line keeps its length; only the password's characters change.
TEST(Dburl, WipepasswordsOverwritesThemInPlace)
{
    const struct {
        const char* url;
        const char* wiped;
    } cases[] = {
        {"mariadb://root:hunter2@h/x", "mariadb://root:xxxxxxx@h/x"},
        {"postgresql:///x?user=u&password=hunter2&host=/s", "postgresql:///x?user=u&password=xxxxxxx&host=/s"},
        {"postgresql://h/x", "postgresql://h/x"},
    };
    for (const auto& c : cases) {
        std::string text = c.url;
        Wipepasswords(text);
        EXPECT_EQ(text, c.wiped);
    }
}

// A problem our own parser finds quotes no piece of the password either.
TEST(Dburl, ParseErrorsShowNoPassword)
{
    for (const char* url : {"mariadb://u:hunter?2xyz@h/x", "mysql://u:hunter#2xyz@h/x"}) {
        try {
            (void)Parsedburl(url);
            ADD_FAILURE() << url << " was taken";
        } catch (const Urlerror& error) {
            EXPECT_EQ(std::string(error.what()).find("2xyz"), std::string::npos) << error.what();
        }
    }
}

} // namespace
} // namespace skyledger
