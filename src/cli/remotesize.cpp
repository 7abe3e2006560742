/*
 * Asks the camera for a file's size with libcurl HEAD requests. The constructor sets up one easy
 * handle with fixed options and headers. of() then points that handle at each URL, encoding the
 * URL as the download engine does. It sets per request whether credentials go along and returns
 * the Content-Length of a 2xx answer. Reusing one handle across calls lets the requests share a
 * connection.
 */
#include "cli/remotesize.h"

#include <new>

namespace camsd::cli {

namespace {

// The engine's rule: blanks, controls and non-ASCII bytes encoded, the rest as it stands, so that
// the HEAD request names the very path the download asks for.
QByteArray urlBytes(const QString& url)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : url.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes at or below 0x20 and at or above 0x7f are encoded: a space becomes %20, and é
        // (UTF-8 C3 A9) becomes %C3%A9. A '%' already in the URL is passed through as it stands.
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

} // namespace

RemoteSize::RemoteSize(const QString& user, const QString& password)
    : m_user(user.toUtf8()), m_password(password.toUtf8())
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_curl = curl_easy_init();
    if (!m_curl) {
        throw std::bad_alloc();
    }
    // NOSIGNAL keeps libcurl from using signals for its timeouts, because cameras run on threads
    // of their own.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    // NOBODY turns the request into a HEAD.
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 3xx answer falls outside 200–299 and gives -1.
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_curl, CURLOPT_USERAGENT, "WebCopy");
    // Both timeouts are in seconds.
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 60L);
    m_headers = curl_slist_append(m_headers, "Cache-Control: no-cache");
    m_headers = curl_slist_append(m_headers, "Pragma: no-cache");
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
}

RemoteSize::~RemoteSize()
{
    curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
}

qint64 RemoteSize::of(const QString& url)
{
    const QByteArray bytes = urlBytes(url);
    curl_easy_setopt(m_curl, CURLOPT_URL, bytes.constData());
    // https addresses, or a login with an empty user or password, get no credentials.
    const bool login = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !m_user.isEmpty() &&
                       !m_password.isEmpty();
    curl_easy_setopt(m_curl, CURLOPT_HTTPAUTH,
                     static_cast<unsigned long>(login ? CURLAUTH_BASIC | CURLAUTH_DIGEST : CURLAUTH_BASIC));
    // Passing nullptr clears the credentials a previous call left on the shared handle.
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, login ? m_user.constData() : nullptr);
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, login ? m_password.constData() : nullptr);
    if (curl_easy_perform(m_curl) != CURLE_OK) {
        return -1;
    }
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300 ||
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return -1;
    }
    return length;
}

} // namespace camsd::cli
