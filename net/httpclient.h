// A blocking HTTP/1.1 client for the GUI thread: each request runs a local event loop until the
// reply is complete, so windows keep repainting while it waits.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <stdexcept>
#include <string>

class QNetworkReply;
class QNetworkRequest;

namespace skyledger {

/// Every unsuccessful request: an unusable URL, no connection, a broken transfer, and every
/// reply whose status is not 2xx (redirects included; the text is then the status line).
class Httpfailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Httpclient : public QObject {
    Q_OBJECT

public:
    /// The largest body a GET accepts; a longer reply fails instead of exhausting memory.
    static constexpr qint64 Maxbodysize = qint64{1} << 30;

    explicit Httpclient(QObject* parent = nullptr);

    /// Adds a request header sent with every request (besides Accept "text/html, */*" and
    /// User-Agent "Mozilla/3.0 (compatible; Indy Library)", which are always sent).
    void Addheader(const QByteArray& name, const QByteArray& value);

    /// GET `url`; the whole body. Throws Httpfailure.
    QByteArray Get(const QUrl& url);

    /// HEAD `url`. Throws Httpfailure.
    void Head(const QUrl& url);

    /// Content-Length of the last reply, -1 when it had none.
    [[nodiscard]] qint64 Contentlength() const noexcept { return contentlength_; }

signals:
    /// Running byte count of the current request, delivered on the calling thread: after every
    /// piece of the body that arrives, and once more with the final count.
    void Progress(qint64 count);

private:
    [[nodiscard]] QNetworkRequest Makerequest(const QUrl& url) const;
    QByteArray Run(QNetworkReply* reply, bool keepbody);

    QNetworkAccessManager manager_;  // keeps the cookies of the run
    QList<QPair<QByteArray, QByteArray>> headers_;
    qint64 contentlength_ = -1;
};

} // namespace skyledger
