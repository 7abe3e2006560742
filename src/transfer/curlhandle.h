#pragma once
// One libcurl easy handle, reused transfer after transfer so that requests to the same server
// share one keep-alive connection. Not thread-safe: one thread uses a handle at a time.
#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <functional>

namespace camsd {

class CurlHandle
{
public:
    struct Request
    {
        QByteArray url;
        QByteArray userAgent;
        QByteArray user; // login sent (Basic or Digest, as the server asks) only when both are set
        QByteArray password;
        std::chrono::milliseconds connectTimeout{20000};
        std::chrono::milliseconds stallTimeout{60000}; // no byte for this long fails the transfer
    };
    // A piece of the body of the response with this status; false stops the transfer.
    using BodySink = std::function<bool(long status, const char* data, size_t size)>;
    // Called often while the transfer runs (at least about once a second); false stops it.
    using KeepGoing = std::function<bool()>;

    struct Result
    {
        bool completed = false; // the whole response arrived (any status)
        bool stopped = false;   // a callback asked to stop
        bool stalled = false;
        long status = 0;
        qint64 contentLength = -1; // -1: the server gave none
        QString error;             // why it did not complete
    };

    // A request for url as the caller built it, with the login, which goes only with http:// URLs.
    static Request requestFor(const QString& url, const QByteArray& user, const QByteArray& password);

    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    Result get(const Request& request, const BodySink& body, const KeepGoing& keepGoing);
    // The headers alone (a HEAD request): status and content length, on the same connection.
    Result head(const Request& request);

    // Of the response being received, for use inside the callbacks.
    long status() const;
    qint64 contentLength() const; // -1: not (yet) known

private:
    Result perform(const Request& request, const BodySink& body, const KeepGoing& keepGoing);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);

    CURL* curl_ = nullptr;
    curl_slist* noCache_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    const BodySink* body_ = nullptr;
    const KeepGoing* keepGoing_ = nullptr;
    std::chrono::steady_clock::time_point lastActivity_;
    std::chrono::milliseconds stallTimeout_{0};
    bool stalled_ = false;
    bool stopped_ = false;
};

} // namespace camsd
