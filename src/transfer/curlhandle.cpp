#include "transfer/curlhandle.h"

#include <QList>

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <new>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// libcurl refuses blanks, controls and raw non-ASCII bytes in a URL; everything else is passed
// as it stands, so the server sees the path the caller built. A "+" in the path is escaped too:
// camera servers that decode a path as a form would read it as a blank.
QByteArray urlBytes(const QString& url)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray in = url.toUtf8();
    const qsizetype authority = in.indexOf("://");
    const qsizetype pathStart = in.indexOf('/', authority < 0 ? 0 : authority + 3);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        const auto b = static_cast<unsigned char>(c);
        const bool inPath = pathStart >= 0 && i > pathStart;
        if (b <= 0x20 || b >= 0x7f || (c == '+' && inPath)) {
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

qint64 toNumber(const QByteArray& text, bool* ok)
{
    return text.trimmed().toLongLong(ok);
}

CurlPool::Ending endingOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return CurlPool::Ending::Completed;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return CurlPool::Ending::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return CurlPool::Ending::TimedOut;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_SSL_CONNECT_ERROR:
        return CurlPool::Ending::Broken;
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return CurlPool::Ending::Stopped;
    default:
        return CurlPool::Ending::Other;
    }
}

CurlPool::Tls tlsRefusal(CURLcode code, const char* words)
{
    if (code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        return CurlPool::Tls::NotPinned;
    }
    if (code != CURLE_PEER_FAILED_VERIFICATION) {
        return CurlPool::Tls::None;
    }
    // OpenSSL's words: "self-signed certificate", older ones "self signed certificate" (in chain).
    const QByteArray text(words);
    const bool selfSigned = text.contains("self-signed") || text.contains("self signed");
    return selfSigned ? CurlPool::Tls::SelfSigned : CurlPool::Tls::Unverified;
}

struct Easy
{
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CurlPool::Request request;
    CurlPool::BodySink sink;
    CurlPool::Response response;
    QByteArray range;
    qint64 bytes = 0;
    bool stopped = false;
    bool headersEnded = false; // the blank line after the final response's headers arrived
    bool inUse = false;
    QByteArray caFile; // the trust set on the handle
    QByteArray pinnedKey;

    // What every request of the handle shares.
    void configure()
    {
        CURL* c = curl;
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        // Time-outs must not raise signals in a program with more than one thread.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // Error bodies are read and judged by the caller, so the connection stays usable.
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
        // A URL built from camera text must not reach local files or other protocols.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // The path goes out as checked: removing dot segments could move it out of the card.
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Easy::onBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Easy::onHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    }

    // The trust a request gives the server's certificate. libcurl has no way back to its default
    // trust once it was changed, so a handle whose trust changes starts afresh.
    void trust(const CurlPool::Request& r)
    {
        if (r.caFile == caFile && r.pinnedKey == pinnedKey) {
            return;
        }
        if (!caFile.isEmpty() || !pinnedKey.isEmpty()) {
            curl_easy_reset(curl);
            configure();
        }
        caFile = r.caFile;
        pinnedKey = r.pinnedKey;
        if (!caFile.isEmpty()) {
            // The system's folder of authorities stays in use beside the file.
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        }
        if (!pinnedKey.isEmpty()) {
            // The key is the camera's identity: no authority vouches for a camera's own certificate,
            // nor names its address in it.
            curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, pinnedKey.constData());
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        }
    }

    void resetResponse()
    {
        response = {};
        bytes = 0;
        stopped = false;
        headersEnded = false;
        errorBuffer[0] = '\0';
    }

    // A header line of the final response; the status line starts each response anew.
    void header(const QByteArray& raw)
    {
        const QByteArray line = raw.trimmed();
        headersEnded = line.isEmpty();
        if (line.startsWith("HTTP/")) {
            response = {};
            const QList<QByteArray> parts = line.split(' ');
            response.status = parts.size() > 1 ? parts[1].toLong() : 0;
            return;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        bool ok = false;
        if (name == "content-length") {
            const qint64 n = toNumber(value, &ok);
            response.contentLength = ok && n >= 0 ? n : -1;
        } else if (name == "etag") {
            response.etag = value;
        } else if (name == "last-modified") {
            response.lastModified = value;
        } else if (name == "date") {
            response.date = value;
        } else if (name == "content-encoding") {
            response.contentEncoding = value.toLower();
        } else if (name == "location") {
            response.location = value;
        } else if (name == "retry-after") {
            response.retryAfter = value;
        } else if (name == "content-range" && value.startsWith("bytes ")) {
            const QByteArray contentRange = value.mid(6);
            const qsizetype dash = contentRange.indexOf('-');
            const qsizetype slash = contentRange.indexOf('/');
            bool t = false;
            const qint64 total = slash > 0 ? toNumber(contentRange.mid(slash + 1), &t) : -1;
            if (dash > 0 && slash > dash) {
                bool a = false;
                const qint64 start = toNumber(contentRange.left(dash), &a);
                response.rangeStart = a ? start : -1;
                response.rangeTotal = t ? total : -1;
            } else if (contentRange.startsWith("*/")) { // an unsatisfiable range names the size
                response.rangeTotal = t && total >= 0 ? total : -1;
            }
        }
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        auto* e = static_cast<Easy*>(self);
        const size_t n = size * count;
        e->bytes += static_cast<qint64>(n);
        if (e->request.headOnly || !e->sink) {
            return n;
        }
        if (!e->sink(e->response, data, n)) {
            e->stopped = true;
            return 0;
        }
        return n;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* e = static_cast<Easy*>(self);
        const size_t n = size * count;
        e->bytes += static_cast<qint64>(n);
        e->header(QByteArray(data, static_cast<qsizetype>(n)));
        return n;
    }
};

} // namespace

struct CurlPool::Impl
{
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Easy>> easies; // kept between requests, with their settings
    std::map<CURL*, int> slots;
};

CurlPool::Request CurlPool::requestFor(const QString& url, const QByteArray& user, const QByteArray& password)
{
    Request request;
    request.url = urlBytes(url);
    if (url.startsWith(u"http://", Qt::CaseInsensitive) || url.startsWith(u"https://", Qt::CaseInsensitive)) {
        request.user = user;
        request.password = password;
    }
    return request;
}

QByteArray CurlPool::peerCertificate(const QByteArray& url, std::chrono::milliseconds timeout)
{
    initialiseCurlOnce();
    CURL* c = curl_easy_init();
    if (!c) {
        throw std::bad_alloc();
    }
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The handshake alone: nothing, no login above all, goes to a server not yet trusted.
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    QByteArray pem;
    curl_certinfo* info = nullptr;
    if (curl_easy_perform(c) == CURLE_OK && curl_easy_getinfo(c, CURLINFO_CERTINFO, &info) == CURLE_OK &&
        info != nullptr && info->num_of_certs > 0) {
        // The server's own certificate comes first.
        for (curl_slist* field = info->certinfo[0]; field != nullptr; field = field->next) {
            const QByteArray text(field->data);
            if (text.startsWith("Cert:")) {
                pem = text.mid(5);
            }
        }
    }
    curl_easy_cleanup(c);
    return pem;
}

CurlPool::CurlPool() : m_impl(std::make_unique<Impl>())
{
    initialiseCurlOnce();
    m_impl->multi = curl_multi_init();
    if (!m_impl->multi) {
        throw std::bad_alloc();
    }
}

CurlPool::~CurlPool()
{
    for (const auto& e : m_impl->easies) {
        if (e->inUse) {
            curl_multi_remove_handle(m_impl->multi, e->curl);
        }
        curl_easy_cleanup(e->curl);
        curl_slist_free_all(e->headers);
    }
    curl_multi_cleanup(m_impl->multi);
}

int CurlPool::start(const Request& request, BodySink sink)
{
    int slot = -1;
    for (size_t i = 0; i < m_impl->easies.size(); ++i) {
        if (!m_impl->easies[i]->inUse) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        auto e = std::make_unique<Easy>();
        e->curl = curl_easy_init();
        if (!e->curl) {
            throw std::bad_alloc();
        }
        e->configure();
        slot = static_cast<int>(m_impl->easies.size());
        m_impl->easies.push_back(std::move(e));
    }
    Easy& e = *m_impl->easies[static_cast<size_t>(slot)];
    CURL* c = e.curl;
    // The handle is not reset between requests: it keeps what it learnt of the server's login.
    e.request = request;
    e.sink = std::move(sink);
    e.resetResponse();
    e.inUse = true;
    e.trust(request);

    curl_easy_setopt(c, CURLOPT_URL, e.request.url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, e.request.userAgent.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    if (request.headOnly) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    if (!e.request.user.isEmpty() && !e.request.password.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(c, CURLOPT_USERNAME, e.request.user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, e.request.password.constData());
    } else {
        // The login of an earlier request must not carry over.
        curl_easy_setopt(c, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(c, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    }
    curl_easy_setopt(c, CURLOPT_RANGE, nullptr);
    curl_slist_free_all(e.headers);
    e.headers = nullptr;
    // Always the server's copy, never one kept by a cache on the way.
    e.headers = curl_slist_append(e.headers, "Cache-Control: no-cache");
    e.headers = curl_slist_append(e.headers, "Pragma: no-cache");
    if (request.rangeFrom >= 0) {
        e.range = QByteArray::number(request.rangeFrom) + '-' +
                  (request.rangeTo >= 0 ? QByteArray::number(request.rangeTo) : QByteArray());
        curl_easy_setopt(c, CURLOPT_RANGE, e.range.constData());
        if (!request.ifRange.isEmpty()) {
            e.headers = curl_slist_append(e.headers, QByteArray("If-Range: " + request.ifRange).constData());
        }
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, e.headers);

    m_impl->slots[c] = slot;
    curl_multi_add_handle(m_impl->multi, c);
    return slot;
}

void CurlPool::abort(int slot)
{
    Easy& e = *m_impl->easies[static_cast<size_t>(slot)];
    if (!e.inUse) {
        return;
    }
    curl_multi_remove_handle(m_impl->multi, e.curl);
    m_impl->slots.erase(e.curl);
    e.inUse = false;
    e.sink = nullptr;
}

qint64 CurlPool::bytesReceived(int slot) const
{
    return m_impl->easies[static_cast<size_t>(slot)]->bytes;
}

std::vector<CurlPool::Finished> CurlPool::drive(std::chrono::milliseconds wait)
{
    std::vector<Finished> done;
    int still = 0;
    curl_multi_perform(m_impl->multi, &still);
    // Wait only when nothing ended already: an ended transfer leaves its socket quiet.
    if (!m_impl->slots.empty() && still == static_cast<int>(m_impl->slots.size())) {
        curl_multi_poll(m_impl->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
        curl_multi_perform(m_impl->multi, &still);
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_impl->multi, &left)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        const auto it = m_impl->slots.find(msg->easy_handle);
        if (it == m_impl->slots.end()) {
            continue;
        }
        const int slot = it->second;
        Easy& e = *m_impl->easies[static_cast<size_t>(slot)];
        const CURLcode code = msg->data.result;
        Finished f;
        f.slot = slot;
        f.ending = e.stopped ? Ending::Stopped : endingOf(code);
        f.response = e.response;
        f.bytes = e.bytes;
        long status = 0;
        curl_easy_getinfo(e.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 0) {
            f.response.status = status;
        }
        const char* redirect = nullptr;
        if (!f.response.location.isEmpty() &&
            curl_easy_getinfo(e.curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr) {
            f.response.location = redirect;
        }
        f.tls = tlsRefusal(code, e.errorBuffer);
        if (code == CURLE_OUT_OF_MEMORY && !e.headersEnded) {
            // libcurl says "Out of memory" where a header line passes its bound.
            f.error = u"the camera sent a header line longer than %1 bytes"_s.arg(CURL_MAX_HTTP_HEADER);
        } else if (code != CURLE_OK) {
            f.error = QString::fromUtf8(e.errorBuffer[0] != '\0' ? e.errorBuffer : curl_easy_strerror(code));
        }
        curl_multi_remove_handle(m_impl->multi, e.curl);
        m_impl->slots.erase(it);
        e.inUse = false;
        e.sink = nullptr;
        done.push_back(std::move(f));
    }
    return done;
}

} // namespace camsd
