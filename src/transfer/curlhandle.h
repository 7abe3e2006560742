#pragma once
// The engine's HTTP client: up to a few libcurl transfers at once on one multi handle, so that
// requests to the same server share keep-alive connections. libcurl itself stays inside
// curlhandle.cpp. Not thread-safe: one thread drives a pool.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace camsd {

class CurlPool
{
public:
    struct Request
    {
        QByteArray url;
        QByteArray userAgent;
        QByteArray user; // login sent (Basic or Digest, as the server asks) only when both are set
        QByteArray password;
        bool headOnly = false;
        qint64 rangeFrom = -1; // >= 0: ask for the body from this byte on
        qint64 rangeTo = -1;   // with rangeFrom, >= 0: to this byte only
        QByteArray ifRange;    // with rangeFrom: the validator the rest must match
        std::chrono::milliseconds connectTimeout{20000};
        std::chrono::milliseconds totalTimeout{0}; // 0: none
        // HTTPS: certificates (PEM) trusted besides the system's; empty: the system's alone.
        QByteArray caFile;
        // HTTPS: "sha256//BASE64" of the one public key taken; its certificate is then not
        // checked against any authority. Empty: none.
        QByteArray pinnedKey;
    };

    // What the response's headers said, as far as they have arrived.
    struct Response
    {
        long status = 0;
        qint64 contentLength = -1; // -1: none given
        qint64 rangeStart = -1;    // of a Content-Range "bytes A-B/T"; -1: none
        qint64 rangeTotal = -1;
        QByteArray etag;
        QByteArray lastModified;
        QByteArray contentEncoding;
        QByteArray date;       // the server's clock
        QByteArray retryAfter; // as sent: seconds or an HTTP-date
        QByteArray location;   // where a redirect sends, as an absolute address; empty: none
    };

    // A piece of the body; false stops the transfer.
    using BodySink = std::function<bool(const Response& response, const char* data, size_t size)>;

    enum class Ending {
        Completed, // the whole response arrived (any status)
        Stopped,   // the body sink said stop, or the caller removed it
        NoConnection,
        TimedOut,
        Broken, // reset, cut or garbled on the way
        Other,  // not worth another attempt
    };

    // Why an HTTPS connection was refused on our side.
    enum class Tls {
        None,
        SelfSigned, // the certificate vouches for itself and nothing trusted vouches for it
        Unverified, // it cannot be checked otherwise (unknown authority, another host, expired)
        NotPinned,  // its key is not the pinned one
    };

    struct Finished
    {
        int slot = -1;
        Ending ending = Ending::Other;
        Response response;
        qint64 bytes = 0; // body and header bytes received, for the speed limit
        QString error;    // why it did not complete
        Tls tls = Tls::None;
    };

    static Request requestFor(const QString& url, const QByteArray& user, const QByteArray& password);

    // The certificate (PEM) that url's server shows over TLS, taken without checking it and
    // without sending a request; empty when no TLS connection could be made. Blocks for at most
    // timeout.
    static QByteArray peerCertificate(const QByteArray& url, std::chrono::milliseconds timeout);

    CurlPool();
    ~CurlPool();
    CurlPool(const CurlPool&) = delete;
    CurlPool& operator=(const CurlPool&) = delete;

    // Starts a request; its body goes to sink. Returns its slot.
    int start(const Request& request, BodySink sink);
    // Ends a request early; it does not come back as finished.
    void abort(int slot);
    // Bytes received so far by a running request.
    qint64 bytesReceived(int slot) const;
    // Drives the running requests for at most wait; returns those that ended meanwhile.
    std::vector<Finished> drive(std::chrono::milliseconds wait);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace camsd
