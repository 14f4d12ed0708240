#include "common/foldersettings.h"
#include "common/inifile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace skyledger {
namespace {

namespace fs = std::filesystem;

std::string Readfile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Writefile(const fs::path& file, std::string_view text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A fresh folder for each test, removed afterwards.
class Tempfolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("skyledger-settings-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "program");
        fs::create_directories(root / "documents");
        program = root / "program" / "skyledger2sql";
    }
    void TearDown() override { fs::remove_all(root); }

    [[nodiscard]] std::string Folder(std::string_view name) const
    {
        return Withtrailingslash((root / name).string());
    }

    fs::path root;
    fs::path program;
};

struct Readcase {
    const char* name;
    std::string_view text;
    std::string_view expected;
};

TEST(Readinivalue, FindsTheKeyOfTheFirstMatchingSection)
{
    const Readcase cases[] = {
        {"plain", "[Settingsdir]\nDir=/data\n", "/data"},
        {"case of names", "[SETTINGSDIR]\r\ndir=/data\r\n", "/data"},
        {"blanks", "  [ Settingsdir ]  \n  Dir   =   /my data  \n", "/my data"},
        {"comment line", "[Settingsdir]\n;Dir=/old\nDir=/new\n", "/new"},
        {"other section", "[Other]\nDir=/other\n[Settingsdir]\nX=1\n", ""},
        {"first section wins", "[Settingsdir]\nX=1\n[Settingsdir]\nDir=/second\n", ""},
        {"key before any section", "Dir=/top\n", ""},
        {"empty value", "[Settingsdir]\nDir=\n", ""},
        {"no final break", "[Settingsdir]\nDir=/data", "/data"},
        {"first key wins", "[Settingsdir]\nDir=/a\nDir=/b\n", "/a"},
        {"empty text", "", ""},
    };
    for (const Readcase& c : cases) {
        EXPECT_EQ(Readinivalue(c.text, "Settingsdir", "Dir"), c.expected) << c.name;
    }
}

struct Writecase {
    const char* name;
    std::string_view before;
    std::string_view after;
};

TEST(Writeinivalue, ChangesOneKeyAndKeepsEveryOtherByte)
{
    const Writecase cases[] = {
        {"empty text", "", "[Vantora]\r\nProg=/bin/prog\r\n"},
        {"new section after foreign text",
         "; shared file\r\n[Other]\r\nA = 1\r\n",
         "; shared file\r\n[Other]\r\nA = 1\r\n[Vantora]\r\nProg=/bin/prog\r\n"},
        {"no final line break", "[Other]\r\nA=1", "[Other]\r\nA=1\r\n[Vantora]\r\nProg=/bin/prog\r\n"},
        {"LF file keeps LF", "[Other]\nA=1\n", "[Other]\nA=1\n[Vantora]\nProg=/bin/prog\n"},
        {"existing key replaced in place",
         "[Vantora]\r\nX=1\r\n  prog = /old/prog  \r\nY=2\r\n[Other]\r\nProg=keep\r\n",
         "[Vantora]\r\nX=1\r\nProg=/bin/prog\r\nY=2\r\n[Other]\r\nProg=keep\r\n"},
        {"new key after the last entry of its section",
         "[vantora]\r\nX=1\r\n\r\n; next\r\n[Other]\r\nB=2\r\n",
         "[vantora]\r\nX=1\r\nProg=/bin/prog\r\n\r\n; next\r\n[Other]\r\nB=2\r\n"},
        {"section header at the end without break", "[Vantora]", "[Vantora]\r\nProg=/bin/prog"},
        {"commented key is not the key", "[Vantora]\n;Prog=/x\n", "[Vantora]\nProg=/bin/prog\n;Prog=/x\n"},
    };
    for (const Writecase& c : cases) {
        EXPECT_EQ(Writeinivalue(c.before, "Vantora", "Prog", "/bin/prog"), c.after) << c.name;
    }
}

TEST_F(Tempfolder, ProfileWriteKeepsAForeignSectionAndCommentByteForByte)
{
    const fs::path ini = root / "documents" / "Vantora.ini";
    const std::string foreign = "; written by another program\r\n[Tools]\r\nEditor = C:\\edit.exe\r\n";
    Writefile(ini, foreign);

    ASSERT_TRUE(Writeprofilestring(ini, "Vantora", "Skyledger2sql", "/opt/a"));
    ASSERT_TRUE(Writeprofilestring(ini, "Vantora", "Skyledger2sql", "/opt/b"));

    EXPECT_EQ(Readfile(ini), foreign + "[Vantora]\r\nSkyledger2sql=/opt/b\r\n");
}

TEST_F(Tempfolder, ProfileWriteRefusesWhatWouldCorruptTheFile)
{
    const fs::path ini = root / "documents" / "Vantora.ini";
    Writefile(ini, "[Vantora]\r\nA=1\r\n");
    EXPECT_FALSE(Writeprofilestring(ini, "Vantora", "B", "line\nbreak"));
    EXPECT_FALSE(Writeprofilestring(ini, "Vantora", "B=C", "x"));
    EXPECT_FALSE(Writeprofilestring(ini, "Vantora", "", "x"));
    // A key that reads as a section line or a comment is never found again: every start would
    // add another line, and the first would open a stray section.
    EXPECT_FALSE(Writeprofilestring(ini, "Vantora", "[beta]prog", "x"));
    EXPECT_FALSE(Writeprofilestring(ini, "Vantora", ";prog", "x"));
    EXPECT_EQ(Readfile(ini), "[Vantora]\r\nA=1\r\n");
}

TEST_F(Tempfolder, ProfileWriteIntoAMissingFolderFailsQuietly)
{
    EXPECT_FALSE(Writeprofilestring(root / "missing" / "Vantora.ini", "Vantora", "A", "1"));
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(Tempfolder, ProfileWriteLeavesWhatItCannotReadAlone)
{
    const fs::path ini = root / "documents" / "Vantora.ini";
    fs::create_directories(ini / "inside");
    EXPECT_FALSE(Writeprofilestring(ini, "Vantora", "B", "2"));
    EXPECT_TRUE(fs::is_directory(ini / "inside"));
}

TEST_F(Tempfolder, DefaultSettingsFolderIsCreatedUnderTheApplicationDataFolder)
{
    const std::string appdata = Folder("config/deeper");
    EXPECT_EQ(Findsettingsfolder(appdata, program), appdata + "Vantora/");
    EXPECT_TRUE(fs::is_directory(root / "config" / "deeper" / "Vantora"));
}

TEST_F(Tempfolder, WithoutApplicationDataFolderTheDefaultIsRelative)
{
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    EXPECT_EQ(Findsettingsfolder("", program), "Vantora/");
    EXPECT_TRUE(fs::is_directory(root / "Vantora"));
    fs::current_path(previous);
}

TEST_F(Tempfolder, UsethisIniRedirectsTheSettingsFolder)
{
    struct Case {
        const char* name;
        std::string_view ini;
        std::string_view expected;
    };
    const Case cases[] = {
        {"with key", "[Settingsdir]\r\nDir=/srv/data\r\n", "/srv/data/"},
        {"trailing slash kept single", "[settingsdir]\r\ndir = /srv/data/\r\n", "/srv/data/"},
        {"relative value unchanged", "[Settingsdir]\r\nDir=data\r\n", "data/"},
        {"without key", "[Settingsdir]\r\nOther=1\r\n", ""},
        {"empty file", "", ""},
    };
    const std::string appdata = Folder("config");
    for (const Case& c : cases) {
        Writefile(root / "program" / "usethis.ini", c.ini);
        EXPECT_EQ(Findsettingsfolder(appdata, program), c.expected) << c.name;
        EXPECT_TRUE(fs::is_directory(root / "config" / "Vantora")) << c.name;
        EXPECT_FALSE(fs::exists(std::string(c.expected))) << c.name << ": never created";
    }
}

TEST(Defaulttitle, IsTheBaseNameWithTheRestLowerCase)
{
    EXPECT_EQ(Defaulttitle("C:/tools/CONV.Tool.exe"), "Conv");
    EXPECT_EQ(Defaulttitle("/usr/bin/skyledger2sql"), "skyledger2sql");
    EXPECT_EQ(Defaulttitle("/opt/SkyLedger"), "Skyledger");
    EXPECT_EQ(Defaulttitle("/opt/.hidden"), "");
}

TEST_F(Tempfolder, TwoStartsLeaveOneKeyWithTheCurrentProgramName)
{
    const fs::path ini = root / "documents" / "Vantora.ini";
    Writefile(ini, "[Vantora]\r\nOther=/x\r\n");

    const fs::path moved = root / "documents" / "skyledger2sql";
    const Foldersettings first = Settlefolders(Folder("config"), Folder("documents"), program);
    const Foldersettings second = Settlefolders(Folder("config"), Folder("documents"), moved);

    EXPECT_EQ(first.Settingsfolder, Folder("config") + "Vantora/");
    EXPECT_EQ(second.Documentsfolder, Folder("documents"));
    EXPECT_EQ(Readfile(ini), "[Vantora]\r\nOther=/x\r\nskyledger2sql=" + moved.string() + "\r\n");
}

TEST_F(Tempfolder, WithoutDocumentsFolderTheEntryGoesToTheWorkingFolder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(root / "program");
    const Foldersettings folders = Settlefolders(Folder("config"), "", program);
    fs::current_path(previous);
    EXPECT_EQ(folders.Documentsfolder, "");
    EXPECT_EQ(Readfile(root / "program" / "Vantora.ini"),
              "[Vantora]\r\nskyledger2sql=" + program.string() + "\r\n");
}

TEST(Configfolderfromenvironment, PrefersXdgConfigHomeOverHome)
{
    const std::string savedconfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedhome = std::getenv("HOME") ? std::getenv("HOME") : "";

    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    setenv("HOME", "/home/user", 1);
    EXPECT_EQ(Configfolderfromenvironment(), "/xdg/config/");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(Configfolderfromenvironment(), "/home/user/.config/");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(Configfolderfromenvironment(), "");

    if (!savedconfig.empty()) {
        setenv("XDG_CONFIG_HOME", savedconfig.c_str(), 1);
    }
    setenv("HOME", savedhome.c_str(), 1);
}

} // namespace
} // namespace skyledger
