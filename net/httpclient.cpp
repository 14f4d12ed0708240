#include "httpclient.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace skyledger {

namespace {

struct Laterdeleter {
    void operator()(QNetworkReply* reply) const
    {
        reply->disconnect();
        reply->deleteLater();
    }
};

using Replyholder = std::unique_ptr<QNetworkReply, Laterdeleter>;

[[noreturn]] void Fail(const QString& text)
{
    throw Httpfailure(text.toStdString());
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
    const int code = status.toInt();
    if (code >= 200 && code <= 299) {
        return {};
    }
    const QString reason =
        QString::fromLatin1(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    return QStringLiteral("HTTP/1.1 %1 %2").arg(code).arg(reason).trimmed();
}

} // namespace

Httpclient::Httpclient(QObject* parent) : QObject(parent)
{
    manager_.setProxy(QNetworkProxy::NoProxy);
    manager_.setCookieJar(new QNetworkCookieJar(&manager_));
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void Httpclient::Addheader(const QByteArray& name, const QByteArray& value)
{
    headers_.append({name, value});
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
    for (const auto& [name, value] : headers_) {
        request.setRawHeader(name, value);
    }
    return request;
}

QByteArray Httpclient::Get(const QUrl& url)
{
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

QByteArray Httpclient::Run(QNetworkReply* started, bool keepbody)
{
    const Replyholder reply(started);
    QByteArray body;
    qint64 reported = 0;
    bool toolarge = false;
    QEventLoop loop;

    connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!keepbody) {
            reply->readAll();
            return;
        }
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
    if (!reply->isFinished()) {
        loop.exec();
    }

    if (!reply->isFinished()) {
        // The application is quitting while the transfer runs.
        reply->abort();
        Fail(QStringLiteral("The transfer of %1 was interrupted").arg(reply->url().toString()));
    }
    if (toolarge) {
        Fail(QStringLiteral("The reply of %1 is larger than %2 bytes")
                 .arg(reply->url().toString())
                 .arg(Maxbodysize));
    }
    if (const QString statusline = Failedstatusline(*reply); !statusline.isEmpty()) {
        Fail(statusline);
    }
    if (reply->error() != QNetworkReply::NoError) {
        Fail(reply->errorString());
    }
    if (keepbody) {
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
