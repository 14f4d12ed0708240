/*
 * Tells whether the command line's INPUT is an http or https URL and, in builds with
 * SKYLEDGER_URL_INPUT, fetches its body through Httpclient, reporting the byte count on standard
 * error. Without that build, fetching always throws. Failures of either kind leave as Filefailure
 * naming the URL.
 */
#include "urlinput.h"

#include "common/textfile.h"

#include <algorithm>
#include <cctype>

#ifdef SKYLEDGER_URL_INPUT
#include "net/httpclient.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <unistd.h>
#endif

namespace skyledger {

namespace {

bool Startswithnocase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

[[noreturn]] void Fail(const std::string& url, const std::string& reason)
{
    throw Filefailure("Cannot load " + url + ": " + reason);
}

} // namespace

bool Isurlinput(std::string_view input) noexcept
{
    return Startswithnocase(input, "http://") || Startswithnocase(input, "https://");
}

#ifdef SKYLEDGER_URL_INPUT

std::string Fetchurlinput(const std::string& url, std::chrono::seconds timeout)
{
    // The client runs its transfers in Qt's event loop, which needs an application object.
    int argc = 1;
    char name[] = "skyledger2sql-cli";
    char* argv[] = {name, nullptr};
    // The application object is made only when none exists and dies on return; Qt needs argc and
    // argv to outlive it, which holds because both are locals declared earlier in this frame.
    std::unique_ptr<QCoreApplication> application;
    if (QCoreApplication::instance() == nullptr) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    Httpclient client;
    client.Setidletimeout(timeout);
    const bool showprogress = ::isatty(STDERR_FILENO) == 1;
    bool shown = false;
    if (showprogress) {
        QObject::connect(&client, &Httpclient::Progress, [&shown](qint64 count) {
            std::fprintf(stderr, "\r%lld Bytes read", static_cast<long long>(count));
            std::fflush(stderr);
            shown = true;
        });
    }
    // Progress lines start with "\r" and overwrite each other, so a closing newline is written
    // only if one was printed, on success and failure alike.
    const auto endprogressline = [&shown] {
        if (shown) {
            std::fputc('\n', stderr);
        }
    };
    try {
        const QByteArray body = client.Get(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
        endprogressline();
        return body.toStdString();
    } catch (const Httpfailure& failure) {
        endprogressline();
        Fail(url, failure.what());
    }
}

#else

std::string Fetchurlinput(const std::string& url, std::chrono::seconds)
{
    Fail(url, "this build has no network client (built without the Qt parts)");
}

#endif

} // namespace skyledger
