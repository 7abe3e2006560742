#include "camera/address.h"

#include "camera/textrules.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

const QString Scheme = u"http://"_s;

// Every character but the unreserved ones is encoded, so that "@", ":", "/", "#", "%" or "?" in
// a login can neither end the user information early nor move the address to another host.
QString encoded(const QString& credential)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(credential));
}

QString withLogin(const QString& address, const QString& user, const QString& password)
{
    const QString login = encoded(user) + u':' + encoded(password) + u'@';
    const qsizetype p = text::pos(Scheme, address);
    if (p == 0) {
        return Scheme + login + address;
    }
    QString composed = address;
    composed.insert(p - 1 + Scheme.size(), login);
    return composed;
}

QUrl parsed(const QString& addressText)
{
    return QUrl(downloadAddress(addressText, {}), QUrl::StrictMode);
}

} // namespace

QString showSdAddress(const QString& address, const QString& user, const QString& password)
{
    QString composed = withLogin(address, user, password);
    if (!text::contains(composed, u"/sd")) {
        composed += u"/sd"_s;
    }
    return composed;
}

QString showCamAddress(const QString& address, const QString& user, const QString& password)
{
    if (!text::contains(address, Scheme)) {
        return Scheme + address;
    }
    return withLogin(address, user, password);
}

QString downloadAddress(const QString& address, const QString& path)
{
    if (text::contains(address, Scheme)) {
        return address + path;
    }
    return Scheme + address + path;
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
