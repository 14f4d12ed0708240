// A blocking HTTP/1.1 client for the GUI thread: each request runs a local event loop until the
// reply is complete, so windows keep repainting while it waits. A request that receives nothing
// for the idle timeout fails, and a request can be cancelled from an event handler that runs
// meanwhile.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <stdexcept>
#include <string>

class QNetworkReply;
class QNetworkRequest;

namespace skyledger {

/// Why a request failed.
enum class Httpfailurekind {
    Failed,    // an unusable URL, no connection, a broken transfer, a status other than 2xx
    Timedout,  // nothing arrived for the idle timeout
    Cancelled, // Cancel() was called
};

/// Every unsuccessful request: an unusable URL, no connection, a broken transfer, every reply
/// whose status is not 2xx (redirects included; the text is then the status line), a transfer
/// that timed out and one that was cancelled.
class Httpfailure : public std::runtime_error {
public:
    explicit Httpfailure(const std::string& text, Httpfailurekind kind = Httpfailurekind::Failed)
        : std::runtime_error(text), kind_(kind)
    {
    }

    [[nodiscard]] Httpfailurekind Kind() const noexcept { return kind_; }

private:
    Httpfailurekind kind_;
};

class Httpclient : public QObject {
    Q_OBJECT

public:
    /// The largest body a GET accepts; a longer reply fails instead of exhausting memory.
    static constexpr qint64 Maxbodysize = qint64{1} << 30;
    /// How long a request may receive nothing before it fails.
    static constexpr std::chrono::milliseconds Defaultidletimeout = std::chrono::seconds(30);

    explicit Httpclient(QObject* parent = nullptr);

    /// Adds a request header sent with every request (besides Accept "text/html, */*" and
    /// User-Agent "Mozilla/3.0 (compatible; Indy Library)", which are always sent).
    void Addheader(const QByteArray& name, const QByteArray& value);

    /// A request fails when nothing arrives for `timeout` (connecting included); the time starts
    /// again with every piece that arrives. At least one millisecond.
    void Setidletimeout(std::chrono::milliseconds timeout);
    [[nodiscard]] std::chrono::milliseconds Idletimeout() const noexcept { return idletimeout_; }

    /// GET `url`; the whole body. Throws Httpfailure.
    QByteArray Get(const QUrl& url);

    /// HEAD `url`. Throws Httpfailure.
    void Head(const QUrl& url);

    /// Ends the request under way: it throws Httpfailure of kind Cancelled. Does nothing when no
    /// request runs.
    void Cancel();

    /// True while a request runs.
    [[nodiscard]] bool Running() const noexcept { return current_ != nullptr; }

    /// Content-Length of the last reply, -1 when it had none.
    [[nodiscard]] qint64 Contentlength() const noexcept { return contentlength_; }

signals:
    /// Running byte count of the current request, delivered on the calling thread: after every
    /// piece of the body that arrives, and once more with the final count.
    void Progress(qint64 count);

    /// A request started (true) or ended in any way (false).
    void Runningchanged(bool running);

private:
    class Runningscope;

    [[nodiscard]] QNetworkRequest Makerequest(const QUrl& url) const;
    QByteArray Run(QNetworkReply* reply, bool keepbody);

    QNetworkAccessManager manager_;  // keeps the cookies of the run
    QList<QPair<QByteArray, QByteArray>> headers_;
    std::chrono::milliseconds idletimeout_ = Defaultidletimeout;
    Runningscope* current_ = nullptr;  // the request under way
    qint64 contentlength_ = -1;
};

} // namespace skyledger
