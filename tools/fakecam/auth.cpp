/*
 * Checks HTTP Authorization headers for a test camera against one configured user and password,
 * using either Basic or Digest mode as chosen at construction. challenge() builds the
 * WWW-Authenticate value. In Digest mode it issues a random nonce and stores it in a bounded queue
 * guarded by a mutex, so accepts() only passes Digest responses whose nonce came from an earlier
 * challenge(). Digest checking parses the header parameters, compares the fixed fields, then
 * recomputes the MD5 response for qop=auth.
 */
#include "auth.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>

namespace camsd::fakecam {

namespace {

// Once more nonces than this are stored, the oldest is dropped, so a client still using a nonce
// from more than 1024 challenges ago is rejected.
constexpr std::size_t KeptNonces = 1024;

// Emits two lowercase hex characters per byte, taken from the low 8 bits of each random_device
// draw; bytes=16 gives a 32-character string.
std::string randomHex(std::size_t bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(rd()) & 0xffU;
        out += Hex[b >> 4];
        out += Hex[b & 15];
    }
    return out;
}

std::string md5Hex(std::string_view text)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Compares only the first prefix.size() characters, ignoring ASCII case, so "basic abc"
    // matches the prefix "Basic ".
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' followed by two hex digits becomes one byte ("%2F" becomes '/'). A lone or
        // malformed '%' is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// key=value, key="quoted \"value\"", separated by commas.
std::map<std::string, std::string> digestParams(std::string_view text)
{
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) {
            ++i;
        }
    };
    for (;;) {
        skipSpace();
        if (i >= text.size()) {
            break;
        }
        const std::size_t eq = text.find('=', i);
        if (eq == std::string_view::npos) {
            break;
        }
        std::string key(text.substr(i, eq - i));
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        i = eq + 1;
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        std::string value;
        // Inside quotes a backslash makes the next character literal. The loop stops at the
        // closing quote, which the ++i below skips; an unterminated value runs to the end of the
        // text.
        if (i < text.size() && text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                value += text[i];
            }
            ++i;
        } else {
            // An unquoted value runs to the next comma or the end of the text, with trailing
            // spaces trimmed.
            const std::size_t end = std::min(text.find(',', i), text.size());
            value = text.substr(i, end - i);
            while (!value.empty() && value.back() == ' ') {
                value.pop_back();
            }
            i = end;
        }
        // Keys are lowercased, and a repeated key overwrites the earlier value.
        out[lower(key)] = value;
    }
    return out;
}

} // namespace

Auth::Auth(std::string user, std::string password, bool digest)
    : m_digest(digest), m_user(std::move(user)), m_password(std::move(password)), m_opaque(randomHex(16))
{
}

bool Auth::accepts(std::string_view method, std::string_view uri, std::string_view authorization) const
{
    // Substr skips the scheme word and its space. A header whose scheme does not match the
    // configured mode is rejected.
    if (!m_digest && startsWithNoCase(authorization, "Basic ")) {
        return acceptsBasic(authorization.substr(6));
    }
    if (m_digest && startsWithNoCase(authorization, "Digest ")) {
        return acceptsDigest(method, uri, authorization.substr(7));
    }
    return false;
}

bool Auth::acceptsBasic(std::string_view credentials) const
{
    // Invalid base64 is rejected. The decoded text must equal "user:password" exactly.
    while (!credentials.empty() && credentials.front() == ' ') {
        credentials.remove_prefix(1);
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(credentials.data(), static_cast<qsizetype>(credentials.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return false;
    }
    return decoded.decoded.toStdString() == m_user + ":" + m_password;
}

bool Auth::acceptsDigest(std::string_view method, std::string_view uri, std::string_view params) const
{
    const auto p = digestParams(params);
    const auto get = [&](const char* key) {
        const auto it = p.find(key);
        return it == p.end() ? std::string() : it->second;
    };
    // Besides the identity checks, qop must be exactly "auth", algorithm must be absent or MD5 in
    // any case, and nc and cnonce must be present.
    const std::string nonce = get("nonce");
    const std::string qop = get("qop");
    const std::string algorithm = get("algorithm");
    // The server library hands header values over percent-decoded; the hash covers the raw target.
    if (get("username") != m_user || get("realm") != Realm || get("uri") != percentDecoded(uri) ||
        qop != "auth" || (!algorithm.empty() && lower(algorithm) != "md5") || get("nc").empty() ||
        get("cnonce").empty()) {
        return false;
    }
    {
        // The lock covers only the lookup. A matching nonce is not removed, so it can be reused
        // while it stays in the queue.
        std::lock_guard lock(m_mutex);
        if (std::find(m_nonces.begin(), m_nonces.end(), nonce) == m_nonces.end()) {
            return false;
        }
    }
    // HA1 = MD5(user:realm:password) and HA2 = MD5(method:raw uri). The expected response is
    // MD5(HA1:nonce:nc:cnonce:qop:HA2) in lowercase hex, so the client's response is lowercased
    // before comparing.
    const std::string ha1 = md5Hex(m_user + ":" + std::string(Realm) + ":" + m_password);
    const std::string ha2 = md5Hex(std::string(method) + ":" + std::string(uri));
    const std::string expected =
        md5Hex(ha1 + ":" + nonce + ":" + get("nc") + ":" + get("cnonce") + ":" + qop + ":" + ha2);
    return lower(get("response")) == expected;
}

std::string Auth::challenge()
{
    // The Basic challenge carries no nonce and leaves the shared state unchanged.
    if (!m_digest) {
        return "Basic realm=\"" + std::string(Realm) + "\"";
    }
    const std::string nonce = randomHex(16);
    {
        std::lock_guard lock(m_mutex);
        m_nonces.push_back(nonce);
        if (m_nonces.size() > KeptNonces) {
            m_nonces.pop_front();
        }
    }
    // Opaque is fixed for each Auth instance at construction and is not checked by acceptsDigest.
    return "Digest realm=\"" + std::string(Realm) + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce +
           "\", opaque=\"" + m_opaque + "\"";
}

} // namespace camsd::fakecam
