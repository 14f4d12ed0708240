/*
 * Checks how locale names map to a Languageclass in two ways. First, Languageclassof is called
 * directly on fixed names. Second, a separate probe process is started with chosen LANGUAGE and
 * LANG variables, and the class it prints is read back. Each parameter struct has a PrintTo so
 * gtest reports the case by its variables, and each case is named through test::Casename with its
 * index.
 */
#include "language.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/casename.h"

#include <gtest/gtest.h>

#include <string>

namespace skyledger {
namespace {

// One direct case: a locale name and the class Languageclassof is expected to return for it.
struct Languagecase {
    const char* localename;
    Languageclass language;
};

// Lets gtest print a failing case as its quoted locale name instead of the struct's raw bytes.
void PrintTo(const Languagecase& c, std::ostream* out)
{
    *out << '"' << c.localename << '"';
}

class Localenames : public ::testing::TestWithParam<Languagecase> {};

TEST_P(Localenames, OnlyThePrimaryLanguageCounts)
{
    // Only the part before the region, encoding or other suffix decides the class, as the cases
    // below show.
    EXPECT_EQ(Languageclassof(GetParam().localename), GetParam().language);
}

// "de_AT.UTF-8" still counts as German, so an encoding suffix is ignored. "dee_XX" counts as
// Other, so the name must not merely start with "de". "C" and the empty name also fall to Other.
INSTANTIATE_TEST_SUITE_P(Cases, Localenames,
                         ::testing::Values(Languagecase{"de_DE", Languageclass::German},
                                           Languagecase{"de_CH", Languageclass::German},
                                           Languagecase{"de_AT.UTF-8", Languageclass::German},
                                           Languagecase{"de", Languageclass::German},
                                           Languagecase{"en_GB", Languageclass::English},
                                           Languagecase{"en_US", Languageclass::English},
                                           Languagecase{"fr_FR", Languageclass::Other},
                                           Languagecase{"C", Languageclass::Other},
                                           Languagecase{"", Languageclass::Other},
                                           Languagecase{"dee_XX", Languageclass::Other}),
                         [](const auto& info) { return test::Casename(info.param.localename, info.index); });

// One environment case. An empty language string means LANGUAGE is left unset, not set to an empty
// value.
struct Environmentcase {
    const char* language; // LANGUAGE, or empty
    const char* lang;     // LANG
    Languageclass expected;
};

void PrintTo(const Environmentcase& c, std::ostream* out)
{
    *out << "LANGUAGE=" << c.language << " LANG=" << c.lang;
}

/// The class a fresh process finds with these variables and no other locale variables.
Languageclass Probe(const Environmentcase& c)
{
    // Starting from the system environment keeps variables such as PATH. Every listed locale
    // variable is removed so that only the case's own variables can decide.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LANG"})
        environment.remove(QString::fromLatin1(name));
    // A case with an empty language leaves LANGUAGE out entirely.
    if (*c.language)
        environment.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SKYLEDGER_LANGUAGE_PROBE), {});
    // Waits at most 30 seconds. A timeout or a nonzero exit code throws, which fails the test
    // instead of comparing a guessed class.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        throw std::runtime_error("the language probe did not run");
    // std::stoi reads the leading number of output such as "1\n" and ignores the newline. Output
    // without a leading number makes stoi throw.
    return static_cast<Languageclass>(std::stoi(probe.readAllStandardOutput().toStdString()));
}

class Userlanguage : public ::testing::TestWithParam<Environmentcase> {};

TEST_P(Userlanguage, FollowsTheDesktopsLocale)
{
    // The streamed variables name the case in the failure message.
    EXPECT_EQ(Probe(GetParam()), GetParam().expected) << GetParam().language << " " << GetParam().lang;
}

// When LANGUAGE is set, its first entry wins over LANG. So "de:en" with an English LANG gives
// German, and "fr" with a German LANG gives Other.
INSTANTIATE_TEST_SUITE_P(Cases, Userlanguage,
                         ::testing::Values(Environmentcase{"", "de_DE.UTF-8", Languageclass::German},
                                           Environmentcase{"", "de_CH.UTF-8", Languageclass::German},
                                           Environmentcase{"", "de_AT.UTF-8", Languageclass::German},
                                           Environmentcase{"", "en_GB.UTF-8", Languageclass::English},
                                           Environmentcase{"", "en_US.UTF-8", Languageclass::English},
                                           Environmentcase{"", "fr_FR.UTF-8", Languageclass::Other},
                                           Environmentcase{"", "C", Languageclass::Other},
                                           // LANGUAGE's first entry names the language of texts
                                           Environmentcase{"de:en", "en_US.UTF-8", Languageclass::German},
                                           Environmentcase{"fr", "de_DE.UTF-8", Languageclass::Other}),
                         [](const auto& info) {
                             // Joins both variables with a space. A case without LANGUAGE
                             // therefore yields a name that starts with a space.
                             return test::Casename(std::string(info.param.language) + " " + info.param.lang, info.index);
                         });

} // namespace
} // namespace skyledger
