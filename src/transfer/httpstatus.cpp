/*
 * Turns a camera's HTTP status into a reason a user reads. Every text passes through the caller's
 * words function; QT_TRANSLATE_NOOP only marks each English text for the translation catalogue,
 * and englishWords hands it back unchanged.
 */
#include "transfer/httpstatus.h"

#include <QtGlobal>

namespace camsd {

QString englishWords(const char* english)
{
    return QString::fromUtf8(english);
}

QString refusedLogin(StatusWords words)
{
    return words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera refused the user name or password"));
}

QString httpStatusReason(int status, StatusWords words)
{
    QString reason;
    switch (status) {
    case 401:
        // A 401 gets the login text alone, with no status number.
        return refusedLogin(words);
    case 403:
        reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera forbids it"));
        break;
    case 404:
    case 410:
        reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "not on the camera"));
        break;
    case 416:
        reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera cannot send the part asked for"));
        break;
    case 429:
    case 503:
        reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera is busy"));
        break;
    default:
        // Covers the rest: any other status of 500 or above, then any 3xx, then everything else,
        // such as 400.
        if (status >= 500) {
            reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera failed to answer"));
        } else if (status >= 300 && status < 400) {
            reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera sends it elsewhere"));
        } else {
            reason = words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "the camera refused the request"));
        }
    }
    // A 404, for example, reads "not on the camera (HTTP status 404)".
    return words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "%1 (HTTP status %2)")).arg(reason).arg(status);
}

QString redirectReason(int status, const QString& target, StatusWords words)
{
    if (target.isEmpty()) {
        return httpStatusReason(status, words);
    }
    return words(QT_TRANSLATE_NOOP("camsd::HttpStatus", "%1 to %2"))
        .arg(httpStatusReason(status, words), target);
}

} // namespace camsd
