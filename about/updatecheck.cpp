/*
 * Carries out the fetches from the update server. Each file goes through a HEAD request for its
 * length and a GET request for its body on one Httpclient. Guarded turns the client's Httpfailure
 * into a Fetchresult, so callers never see the exception. Checkversion reads the server's version
 * from the ".ver" file and pairs it with the installed one; Fetcharchive fetches the archive
 * itself.
 */
#include "updatecheck.h"

#include "versionfile.h"

#include <limits>
#include <string_view>

namespace skyledger {

QString Replaceextension(const QString& path, const QString& extension)
{
    // Only '/' separates directories, so a dot before the last '/' is no extension: "/a.b/prog"
    // becomes "/a.b/prog.zip".
    const qsizetype namestart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot >= namestart ? path.left(dot) : path;
    return stem + extension;
}

Updatechecker::Updatechecker(QString webhost, Versionsource version, QObject* parent)
    : QObject(parent), webhost_(std::move(webhost)), version_(std::move(version))
{
    http_.Addheader("Content-Type", "text/html");
    // The client's Progress and Runningchanged signals are passed on unchanged.
    connect(&http_, &Httpclient::Progress, this, &Updatechecker::Progress);
    connect(&http_, &Httpclient::Runningchanged, this, &Updatechecker::Runningchanged);
}

QString Updatechecker::Baseurl() const
{
    return QStringLiteral("http://") + webhost_ + QStringLiteral("/download/");
}

void Updatechecker::Cancel()
{
    http_.Cancel();
}

void Updatechecker::Setidletimeout(std::chrono::milliseconds timeout)
{
    http_.Setidletimeout(timeout);
}

QByteArray Updatechecker::Fetch(const QUrl& url)
{
    http_.Head(url);
    // The announced length, which the dialog shows as the total in its progress text.
    const qint64 length = http_.Contentlength();
    // A length above INT32_MAX does not fit totalbytes_, so the fetch fails before the GET.
    if (length > std::numeric_limits<std::int32_t>::max())
        throw Httpfailure(url.toString().toStdString() + ": the file is too large (" + std::to_string(length) +
                          " bytes)");
    totalbytes_ = static_cast<std::int32_t>(length);
    return http_.Get(url);
}

namespace {

/// Runs `request`, turning its failure into a Fetchresult.
template <typename Request>
Fetchresult Guarded(Request request)
{
    try {
        request();
        return {};
    } catch (const Httpfailure& failure) {
        switch (failure.Kind()) {
        case Httpfailurekind::Timedout:
            return {Fetchresult::Outcome::Timedout, failure.what()};
        case Httpfailurekind::Cancelled:
            return {Fetchresult::Outcome::Cancelled, failure.what()};
        case Httpfailurekind::Failed:
            // Failed falls through to the common return below the switch.
            break;
        }
        return {Fetchresult::Outcome::Failed, failure.what()};
    }
}

} // namespace

Versioncheck Updatechecker::Checkversion(const QString& zipname)
{
    Versioncheck check;
    QByteArray body;
    // Example: the zip name "prog.zip" asks for Baseurl() + "prog.ver".
    const QUrl versionfile(Baseurl() + Replaceextension(zipname, QStringLiteral(".ver")));
    check.fetch = Guarded([&] { body = Fetch(versionfile); });
    if (!check.fetch.Done())
        return check;
    // A version file without a usable number counts as server version 1.0.
    check.server = Readserverversion(std::string_view(body.constData(), static_cast<std::size_t>(body.size())))
                       .value_or(1.0);
    double installed = 0;
    // installed stays nullopt when GetVersionNumber fails.
    if (GetVersionNumber(installed, version_))
        check.installed = installed;
    return check;
}

Archivefetch Updatechecker::Fetcharchive(const QString& zipname)
{
    Archivefetch result;
    result.fetch = Guarded([&] { result.archive = Fetch(QUrl(Baseurl() + zipname)); });
    // A fetch that ended Done but delivered no bytes becomes Failed.
    if (result.fetch.Done() && result.archive.isEmpty())
        result.fetch = {Fetchresult::Outcome::Failed, "the archive " + zipname.toStdString() + " is empty"};
    return result;
}

} // namespace skyledger
