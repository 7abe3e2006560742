#include "camera/address.h"

#include "common/textrules.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

const QString Scheme = u"http://"_s;

QUrl parsed(const QString& addressText)
{
    return QUrl(downloadAddress(addressText, {}), QUrl::StrictMode);
}

// The length of the scheme the text starts with, "http://" or "https://" in any case; 0: none.
qsizetype typedScheme(QStringView text)
{
    static const QRegularExpression scheme(u"^https?://"_s, QRegularExpression::CaseInsensitiveOption);
    return scheme.match(text).capturedLength();
}

// The text with the scheme it needs: its own when it starts with one, kept; none added where
// "http://" stands anywhere in it, as earlier versions read such a text.
QString withScheme(const QString& text)
{
    const qsizetype typed = typedScheme(text);
    if (typed > 0) {
        // "HTTPS://cam" is the scheme in capitals, not a host named "HTTPS:".
        return text.first(typed).toLower() + text.mid(typed);
    }
    return text::contains(text, Scheme) ? text : Scheme + text;
}

// Where the host starts in a text that carries its scheme.
qsizetype authorityStart(const QString& base)
{
    const qsizetype separator = base.indexOf(u"://");
    return separator < 0 ? 0 : separator + 3;
}

// The typed address as requests start from it: without surrounding blanks, with a scheme, and
// without a trailing "/", which every card path would double ("//sd/...", a path no camera knows).
QString requestBase(const QString& address)
{
    QString base = withScheme(address.trimmed());
    const qsizetype authority = authorityStart(base);
    while (base.size() > authority && base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

// Where the card folder ("/sd" as a whole path segment) starts in base, behind its host; -1: none.
qsizetype cardFolder(const QString& base)
{
    static const QRegularExpression folder(u"/sd(/|$)"_s);
    const qsizetype hostEnd = base.indexOf(u'/', authorityStart(base));
    return hostEnd < 0 ? -1 : base.indexOf(folder, hostEnd);
}

} // namespace

QString showSdAddress(const QString& address)
{
    const QString composed = showCamAddress(address);
    return text::contains(composed, u"/sd") ? composed : requestBase(address) + u"/sd"_s;
}

QString showCamAddress(const QString& address)
{
    return withScheme(address);
}

QString downloadAddress(const QString& address, const QString& path)
{
    QString base = requestBase(address);
    // A typed address may already name a folder of the card ("cam/sd/20261211/", so that the
    // listing opens there). The card's paths are absolute, so they replace that folder instead of
    // being appended to it, which would ask for "/sd/20261211//sd/20261211/...". What stands in
    // front of it is the path the camera sits under ("nas/cam1/sd"), and stays.
    if (path.startsWith(u"/sd")) {
        const qsizetype folder = cardFolder(base);
        if (folder >= 0) {
            base.truncate(folder);
        }
    }
    return base + path;
}

bool keepsCameraHost(const QString& cameraAddressText, const QString& url)
{
    const QUrl camera = parsed(cameraAddressText);
    const QUrl target = parsed(url);
    if (!camera.isValid() || !target.isValid() || camera.host().isEmpty()) {
        return false;
    }
    // What follows the camera address must not start a network-path reference ("//host/..."):
    // anything that resolves it against another address would leave the camera.
    const QString prefix = downloadAddress(cameraAddressText, {});
    if (url.startsWith(prefix) && url.mid(prefix.size()).startsWith(u"//")) {
        return false;
    }
    const int defaultPort = camera.scheme() == u"https" ? 443 : 80;
    return target.scheme() == camera.scheme() && target.host() == camera.host() &&
           target.port(defaultPort) == camera.port(defaultPort);
}

} // namespace camsd
