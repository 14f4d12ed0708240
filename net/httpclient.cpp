/*
 * Runs each GET or HEAD by starting a QNetworkReply and spinning a local QEventLoop until the
 * reply's finished signal, so the caller blocks while events keep being processed. Run owns the
 * reply through a holder that disconnects it and defers its deletion. A Runningscope links itself
 * into current_, so Cancel() reaches the innermost request and Runningchanged fires only for the
 * outermost. A single-shot idle timer, restarted on every arrival, aborts a silent transfer. Flags
 * set by the timer, by Cancel and by the size check decide which Httpfailure is thrown once the
 * loop returns.
 */
#include "httpclient.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace skyledger {

namespace {

struct Laterdeleter {
    void operator()(QNetworkReply* reply) const
    {
        // Run's handlers capture its locals; disconnecting first keeps any signal that comes
        // before the deferred deletion from reaching them.
        reply->disconnect();
        reply->deleteLater();
    }
};

using Replyholder = std::unique_ptr<QNetworkReply, Laterdeleter>;

[[noreturn]] void Fail(const QString& text, Httpfailurekind kind = Httpfailurekind::Failed)
{
    throw Httpfailure(text.toStdString(), kind);
}

// Only absolute http and https addresses with a host are fetched.
void Checkurl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        Fail(QStringLiteral("Invalid URL \"%1\": only http:// and https:// addresses can be loaded")
                 .arg(url.toString()));
    }
}

// "HTTP/1.1 404 Not Found" for a reply whose status is not 2xx; empty otherwise.
QString Failedstatusline(const QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return {};
    }
    // A missing status attribute, as on a refused connection, returns empty so that Run reports
    // reply->error() instead.
    const int code = status.toInt();
    if (code >= 200 && code <= 299) {
        return {};
    }
    const QString reason =
        QString::fromLatin1(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    // trimmed() drops the trailing blank when the reason phrase is empty: 404 without a phrase
    // gives "HTTP/1.1 404".
    return QStringLiteral("HTTP/1.1 %1 %2").arg(code).arg(reason).trimmed();
}

// "30 seconds", "1 second", "0.5 seconds".
QString Durationtext(std::chrono::milliseconds duration)
{
    if (duration == std::chrono::seconds(1)) {
        return QStringLiteral("1 second");
    }
    // 1500 ms gives "1.5 seconds", 30000 ms gives "30 seconds".
    return QString::number(static_cast<double>(duration.count()) / 1000.0) + QStringLiteral(" seconds");
}

} // namespace

// The request under way, for Cancel() and Running(); tells listeners when requests start and end.
class Httpclient::Runningscope {
public:
    // A request started from an event handler while another waits saves that one in outer_ and
    // restores it on exit, so listeners see true once and false once.
    Runningscope(Httpclient& client, QNetworkReply* reply) : client_(client), outer_(client.current_), reply_(reply)
    {
        client_.current_ = this;
        if (outer_ == nullptr) {
            emit client_.Runningchanged(true);
        }
    }

    Runningscope(const Runningscope&) = delete;
    Runningscope& operator=(const Runningscope&) = delete;

    ~Runningscope()
    {
        client_.current_ = outer_;
        if (outer_ == nullptr) {
            emit client_.Runningchanged(false);
        }
    }

    void Cancel()
    {
        // Run checks this flag before the reply's error, so an abort from Cancel is reported as
        // Cancelled and not as a generic error.
        cancelled_ = true;
        reply_->abort();
    }

    [[nodiscard]] bool Cancelled() const noexcept { return cancelled_; }

private:
    Httpclient& client_;
    Runningscope* outer_;
    QNetworkReply* reply_;
    bool cancelled_ = false;
};

Httpclient::Httpclient(QObject* parent) : QObject(parent)
{
    manager_.setProxy(QNetworkProxy::NoProxy);
    // The jar is a child of manager_ and is deleted with it, so cookies last as long as the
    // client.
    manager_.setCookieJar(new QNetworkCookieJar(&manager_));
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void Httpclient::Addheader(const QByteArray& name, const QByteArray& value)
{
    headers_.append({name, value});
}

void Httpclient::Setidletimeout(std::chrono::milliseconds timeout)
{
    // A timer counts in int milliseconds (almost 25 days).
    idletimeout_ = std::clamp(timeout, std::chrono::milliseconds(1),
                              std::chrono::milliseconds(std::numeric_limits<int>::max()));
}

QNetworkRequest Httpclient::Makerequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    // The body travels as it is, so the byte count and Content-Length describe what is kept.
    request.setRawHeader("Accept-Encoding", "identity");
    // These come after the fixed headers, and setRawHeader replaces a header of the same name, so
    // an added Accept or User-Agent wins.
    for (const auto& [name, value] : headers_) {
        request.setRawHeader(name, value);
    }
    return request;
}

QByteArray Httpclient::Get(const QUrl& url)
{
    // Reset before the URL check, so a failed request leaves -1 instead of the previous reply's
    // length.
    contentlength_ = -1;
    Checkurl(url);
    return Run(manager_.get(Makerequest(url)), true);
}

void Httpclient::Head(const QUrl& url)
{
    contentlength_ = -1;
    Checkurl(url);
    Run(manager_.head(Makerequest(url)), false);
}

void Httpclient::Cancel()
{
    if (current_ != nullptr) {
        current_->Cancel();
    }
}

QByteArray Httpclient::Run(QNetworkReply* started, bool keepbody)
{
    // Locals are destroyed in reverse order: the timer and loop go first, then running restores
    // current_, and the reply is deleted last.
    const Replyholder reply(started);
    const Runningscope running(*this, reply.get());
    QByteArray body;
    qint64 reported = 0;
    bool toolarge = false;
    bool timedout = false;
    QEventLoop loop;

    // Nothing arriving for the idle timeout ends the request; every arrival starts the time anew.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(idletimeout_);
    connect(&idle, &QTimer::timeout, &loop, [&] {
        timedout = true;
        reply->abort();
    });
    const auto arrived = [&idle] { idle.start(); };
    connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, arrived);
    connect(reply.get(), &QNetworkReply::downloadProgress, &loop, arrived);

    connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        if (!keepbody) {
            // HEAD keeps nothing, but reading still drains the buffer.
            reply->readAll();
            return;
        }
        // The limit is checked before appending: with 1,073,741,000 bytes kept and 1,000
        // available, 1,073,742,000 exceeds 1,073,741,824, so the reply is aborted.
        if (body.size() + reply->bytesAvailable() > Maxbodysize) {
            toolarge = true;
            reply->abort();
            return;
        }
        body.append(reply->readAll());
        reported = body.size();
        emit Progress(reported);
    });
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that is already finished will not emit finished again, so exec() would never return;
    // the loop is skipped.
    if (!reply->isFinished()) {
        idle.start();
        loop.exec();
    }
    idle.stop();

    if (!reply->isFinished()) {
        // The application is quitting while the transfer runs.
        reply->abort();
        Fail(QStringLiteral("The transfer of %1 was interrupted").arg(reply->url().toString()));
    }
    // Checked before status and error, because every abort leaves Qt's cancellation error, which
    // would hide the real cause.
    if (running.Cancelled()) {
        Fail(QStringLiteral("The transfer of %1 was cancelled").arg(reply->url().toString()),
             Httpfailurekind::Cancelled);
    }
    if (timedout) {
        Fail(QStringLiteral("The transfer of %1 timed out: nothing was received for %2")
                 .arg(reply->url().toString(), Durationtext(idletimeout_)),
             Httpfailurekind::Timedout);
    }
    if (toolarge) {
        Fail(QStringLiteral("The reply of %1 is larger than %2 bytes")
                 .arg(reply->url().toString())
                 .arg(Maxbodysize));
    }
    // A non-2xx status is reported by its status line before Qt's own error text.
    if (const QString statusline = Failedstatusline(*reply); !statusline.isEmpty()) {
        Fail(statusline);
    }
    if (reply->error() != QNetworkReply::NoError) {
        Fail(reply->errorString());
    }
    if (keepbody) {
        // Collects bytes that arrived after the last readyRead; Progress is emitted again only
        // when the count changed.
        body.append(reply->readAll());
        if (body.size() != reported) {
            emit Progress(body.size());
        }
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    contentlength_ = length.isValid() ? length.toLongLong() : -1;
    return body;
}

} // namespace skyledger
