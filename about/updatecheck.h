// The update check without its dialogs: asks the maker's update server which version it offers,
// compares it with the installed one, and fetches the program's archive.
#pragma once

#include "version.h"

#include "net/httpclient.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace skyledger {

/// `path` with the extension of its file name (the part from the last dot on) replaced by
/// `extension`, or `extension` appended when the name has none: "a.tar.gz" -> "a.tar.zip".
[[nodiscard]] QString Replaceextension(const QString& path, const QString& extension);

/// How a fetch from the update server ended.
struct Fetchresult {
    enum class Outcome { Done, Failed, Timedout, Cancelled };
    Outcome outcome = Outcome::Done;
    std::string reason; // the HTTP client's text when it did not end Done

    [[nodiscard]] bool Done() const noexcept { return outcome == Outcome::Done; }
};

/// What the update server offers against what is installed.
struct Versioncheck {
    Fetchresult fetch;               // of the version file
    std::optional<double> installed; // nullopt when the installed version can't be read
    double server = 1.0;             // 1.0 when the version file holds no usable number

    /// The version file came, the installed version is known, and the two differ (a lower
    /// number on the server counts too).
    [[nodiscard]] bool Differs() const noexcept { return fetch.Done() && installed && *installed != server; }
};

/// The program's archive from the update server.
struct Archivefetch {
    Fetchresult fetch; // an empty archive is Failed
    QByteArray archive;
};

/// Talks to the update server at http://<webhost>/download/: the version file is named after
/// the archive with the extension ".ver". Every file is fetched with a HEAD request (for its
/// announced length) and then a GET; cookies are kept for the object's life. Shows nothing and
/// changes no process-wide state.
class Updatechecker : public QObject {
    Q_OBJECT

public:
    Updatechecker(QString webhost, Versionsource version, QObject* parent = nullptr);

    /// Fetches the version file of `zipname` and compares it with the installed version.
    [[nodiscard]] Versioncheck Checkversion(const QString& zipname);

    /// Fetches the archive `zipname`.
    [[nodiscard]] Archivefetch Fetcharchive(const QString& zipname);

    /// Ends the fetch under way: it ends Cancelled. Does nothing when no fetch runs.
    void Cancel();
    [[nodiscard]] bool Running() const noexcept { return http_.Running(); }

    /// A fetch that receives nothing for this long ends Timedout.
    void Setidletimeout(std::chrono::milliseconds timeout);

    /// The length the server announced for the file under way, -1 when it announced none.
    [[nodiscard]] std::int32_t Totalbytes() const noexcept { return totalbytes_; }

    /// "http://<webhost>/download/"
    [[nodiscard]] QString Baseurl() const;

signals:
    /// The running byte count of the request under way.
    void Progress(qint64 count);
    /// A request started (true) or ended (false).
    void Runningchanged(bool running);

private:
    /// HEAD for the announced length, then GET. Throws Httpfailure.
    [[nodiscard]] QByteArray Fetch(const QUrl& url);

    QString webhost_;
    Versionsource version_;
    Httpclient http_;
    std::int32_t totalbytes_ = -1;
};

} // namespace skyledger
