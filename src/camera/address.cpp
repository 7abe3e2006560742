#include "camera/address.h"

#include "common/textrules.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

const QString Scheme = u"http://"_s;

QUrl parsed(const QString& addressText)
{
    return QUrl(downloadAddress(addressText, {}), QUrl::StrictMode);
}

} // namespace

QString showSdAddress(const QString& address)
{
    QString composed = showCamAddress(address);
    if (!text::contains(composed, u"/sd")) {
        composed += u"/sd"_s;
    }
    return composed;
}

QString showCamAddress(const QString& address)
{
    return text::contains(address, Scheme) ? address : Scheme + address;
}

QString downloadAddress(const QString& address, const QString& path)
{
    QString base = text::contains(address, Scheme) ? address : Scheme + address;
    // A typed address may already name a folder of the card ("cam/sd/20261211/", so that the
    // listing opens there). The card's paths are absolute, so they replace that folder instead of
    // being appended to it, which would ask for "/sd/20261211//sd/20261211/...".
    if (path.startsWith(u"/sd")) {
        const qsizetype authority = base.indexOf(Scheme) + Scheme.size();
        const qsizetype folder = base.indexOf(u"/sd", authority);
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
