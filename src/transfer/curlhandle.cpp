#include "transfer/curlhandle.h"

#include <mutex>
#include <new>

namespace camsd {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl refuses blanks, controls and raw non-ASCII bytes in a URL; everything else is passed
// as it stands, so the server sees the path the caller built.
QByteArray urlBytes(const QString& url)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : url.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7f) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlHandle::Request CurlHandle::requestFor(const QString& url, const QByteArray& user,
                                           const QByteArray& password)
{
    Request request;
    request.url = urlBytes(url);
    if (url.startsWith(u"http://", Qt::CaseInsensitive)) {
        request.user = user;
        request.password = password;
    }
    return request;
}

CurlHandle::CurlHandle()
{
    initialiseCurlOnce();
    curl_ = curl_easy_init();
    if (!curl_) {
        throw std::bad_alloc();
    }
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Time-outs must not raise signals in a program with more than one thread.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // Error bodies are read and judged by the caller, so the connection stays usable.
    curl_easy_setopt(curl_, CURLOPT_FAILONERROR, 0L);
    // A URL built from camera text must not reach local files or other protocols.
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlHandle::onBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &CurlHandle::onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CurlHandle::onProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    // Always the server's copy, never one kept by a cache on the way.
    noCache_ = curl_slist_append(noCache_, "Cache-Control: no-cache");
    noCache_ = curl_slist_append(noCache_, "Pragma: no-cache");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, noCache_);
}

CurlHandle::~CurlHandle()
{
    curl_easy_cleanup(curl_);
    curl_slist_free_all(noCache_);
}

CurlHandle::Result CurlHandle::get(const Request& request, const BodySink& body, const KeepGoing& keepGoing)
{
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    return perform(request, body, keepGoing);
}

CurlHandle::Result CurlHandle::head(const Request& request)
{
    curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    const BodySink noBody = [](long, const char*, size_t) { return true; };
    const KeepGoing always = [] { return true; };
    return perform(request, noBody, always);
}

CurlHandle::Result CurlHandle::perform(const Request& request, const BodySink& body,
                                       const KeepGoing& keepGoing)
{
    curl_easy_setopt(curl_, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, request.userAgent.constData());
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    if (!request.user.isEmpty() && !request.password.isEmpty()) {
        curl_easy_setopt(curl_, CURLOPT_HTTPAUTH,
                         static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(curl_, CURLOPT_USERNAME, request.user.constData());
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, request.password.constData());
    } else {
        // The handle is reused: the login of an earlier transfer must not carry over.
        curl_easy_setopt(curl_, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    }

    body_ = &body;
    keepGoing_ = &keepGoing;
    stallTimeout_ = request.stallTimeout;
    stalled_ = false;
    stopped_ = false;
    errorBuffer_[0] = '\0';
    lastActivity_ = Clock::now();

    const CURLcode code = curl_easy_perform(curl_);

    body_ = nullptr;
    keepGoing_ = nullptr;

    Result result;
    result.completed = code == CURLE_OK;
    result.stopped = stopped_;
    result.stalled = stalled_;
    result.status = status();
    result.contentLength = contentLength();
    if (stalled_) {
        result.error =
            QStringLiteral("no data for %1 s").arg(static_cast<double>(stallTimeout_.count()) / 1000.0);
    } else if (stopped_) {
        result.error = QStringLiteral("stopped");
    } else if (!result.completed) {
        result.error = QString::fromUtf8(errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(code));
    }
    return result;
}

long CurlHandle::status() const
{
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

qint64 CurlHandle::contentLength() const
{
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return -1;
    }
    return length;
}

size_t CurlHandle::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* handle = static_cast<CurlHandle*>(self);
    handle->lastActivity_ = Clock::now();
    if (!(*handle->body_)(handle->status(), data, size * count)) {
        handle->stopped_ = true;
        return 0;
    }
    return size * count;
}

size_t CurlHandle::onHeader(char*, size_t size, size_t count, void* self)
{
    static_cast<CurlHandle*>(self)->lastActivity_ = Clock::now();
    return size * count;
}

int CurlHandle::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* handle = static_cast<CurlHandle*>(self);
    if (!(*handle->keepGoing_)()) {
        handle->stopped_ = true;
        return 1;
    }
    if (Clock::now() - handle->lastActivity_ > handle->stallTimeout_) {
        handle->stalled_ = true;
        return 1;
    }
    return 0;
}

} // namespace camsd
