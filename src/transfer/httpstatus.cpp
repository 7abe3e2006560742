#include "transfer/httpstatus.h"

#include <QCoreApplication>

namespace camsd {

namespace {

// The window installs a catalogue for these; camsd-cli installs none and stays English.
QString translated(const char* text)
{
    return QCoreApplication::translate("camsd::HttpStatus", text);
}

} // namespace

QString refusedLogin()
{
    return translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera refused the user name or password"));
}

QString httpStatusReason(int status)
{
    QString words;
    switch (status) {
    case 401:
        return refusedLogin();
    case 403:
        words = translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera forbids it"));
        break;
    case 404:
    case 410:
        words = translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "not on the camera"));
        break;
    case 416:
        words =
            translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera cannot send the part asked for"));
        break;
    case 429:
    case 503:
        words = translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera is busy"));
        break;
    default:
        if (status >= 500) {
            words = translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera failed to answer"));
        } else if (status >= 300 && status < 400) {
            words = translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera sends it elsewhere"));
        } else {
            words = translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera refused the request"));
        }
    }
    return translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "%1 (HTTP status %2)")).arg(words).arg(status);
}

QString redirectReason(int status, const QString& target)
{
    if (target.isEmpty()) {
        return httpStatusReason(status);
    }
    return translated(QT_TRANSLATE_NOOP("camsd::HttpStatus", "%1 to %2"))
        .arg(httpStatusReason(status), target);
}

} // namespace camsd
