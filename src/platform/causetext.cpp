/*
 * Turns the failure records of transfers and day listings into short phrases for the user,
 * translated under the "camsd::CauseText" context. sizeText gives the byte counts that several
 * phrases quote. causeText picks one phrase for each failure kind, and failureText and
 * dayListFailureText decide which recorded cause a result or day report names, falling back to a
 * pointer to camsd.log. HTTP statuses go to redirectReason, which gets its status words through
 * statusWords.
 */
#include "platform/causetext.h"

#include "transfer/httpstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The status words of the engine, from the window's catalogue.
QString statusWords(const char* english)
{
    // Given to redirectReason as its lookup, so the engine's status words come from the same
    // catalogue as the window's, under their own context.
    return QCoreApplication::translate("camsd::HttpStatus", english);
}

} // namespace

QString sizeText(qint64 bytes)
{
    if (bytes < 1024) {
        return QCoreApplication::translate("camsd::CauseText", "%1 bytes").arg(bytes);
    }
    if (bytes < 1024 * 1024) {
        // Integer division truncates, so 2047 bytes still reads "1 KB".
        return QCoreApplication::translate("camsd::CauseText", "%1 KB").arg(bytes / 1024);
    }
    // From MB on the count goes through double, so the tenth can be shown with the locale's
    // decimal sign.
    constexpr double Kilo = 1024.0;
    const auto b = static_cast<double>(bytes);
    if (b < Kilo * Kilo * Kilo) {
        return QCoreApplication::translate("camsd::CauseText", "%1 MB")
            .arg(QLocale().toString(b / (Kilo * Kilo), 'f', 1));
    }
    return QCoreApplication::translate("camsd::CauseText", "%1 GB")
        .arg(QLocale().toString(b / (Kilo * Kilo * Kilo), 'f', 1));
}

QString causeText(const FailureCause& cause)
{
    using Kind = FailureCause::Kind;
    switch (cause.kind) {
    case Kind::NoConnection:
        return QCoreApplication::translate("camsd::CauseText", "the camera did not answer");
    case Kind::TimedOut:
        return QCoreApplication::translate("camsd::CauseText", "the camera did not answer in time");
    case Kind::Broken:
        // A negative received count means nothing of the file arrived; a negative total means its
        // size was never known, so the phrase leaves out "of".
        if (cause.received < 0) {
            return QCoreApplication::translate("camsd::CauseText",
                                               "the connection broke before the file began");
        }
        if (cause.total < 0) {
            return QCoreApplication::translate("camsd::CauseText", "the connection broke after %1")
                .arg(sizeText(cause.received));
        }
        return QCoreApplication::translate("camsd::CauseText", "the connection broke after %1 of %2")
            .arg(sizeText(cause.received), sizeText(cause.total));
    case Kind::TooSlow:
        // %n with seconds picks the plural form; with no positive duration the limit is stated as
        // an average. bytes is the speed limit per second, so 10240 and 5 read "under 10 KB/s for
        // 5 s".
        if (cause.seconds > 0) {
            return QCoreApplication::translate("camsd::CauseText", "too slow: under %1/s for %n s", nullptr,
                                               cause.seconds)
                .arg(sizeText(cause.bytes));
        }
        return QCoreApplication::translate("camsd::CauseText", "too slow: under %1/s on average")
            .arg(sizeText(cause.bytes));
    case Kind::Stalled:
        return QCoreApplication::translate("camsd::CauseText", "the camera sent no data for %n s", nullptr,
                                           cause.seconds);
    case Kind::HttpStatus:
        // The HTTP status, its target and the lookup for status words all go to redirectReason,
        // which builds the phrase.
        return redirectReason(cause.httpStatus, cause.target, statusWords);
    case Kind::Changed:
        return QCoreApplication::translate("camsd::CauseText",
                                           "the file changed on the camera while it was saved");
    case Kind::BadAnswer:
        return QCoreApplication::translate("camsd::CauseText",
                                           "the camera sent something other than the file asked for");
    case Kind::TooLarge:
        return QCoreApplication::translate("camsd::CauseText",
                                           "the file is larger than %1, the most taken for it")
            .arg(sizeText(cause.bytes));
    case Kind::DiskFull:
        return QCoreApplication::translate("camsd::CauseText", "the disk is nearly full (%1 free)")
            .arg(sizeText(cause.bytes));
    case Kind::CannotWrite:
        if (cause.path.isEmpty()) {
            return QCoreApplication::translate("camsd::CauseText", "no folder to save it in");
        }
        return QCoreApplication::translate("camsd::CauseText", "%1 cannot be written")
            .arg(QDir::toNativeSeparators(cause.path));
    case Kind::UnusableName:
        return QCoreApplication::translate("camsd::CauseText",
                                           "the camera's name for it cannot be a file name here");
    case Kind::Untrusted:
        if (cause.selfSigned) {
            return QCoreApplication::translate("camsd::CauseText",
                                               "the camera's certificate is self-signed and not trusted");
        }
        return QCoreApplication::translate("camsd::CauseText", "the camera's certificate cannot be checked");
    case Kind::NotPinned:
        return QCoreApplication::translate("camsd::CauseText",
                                           "the camera's certificate is not the one trusted for it");
    case Kind::SpeaksHttps:
        return QCoreApplication::translate("camsd::CauseText", "the camera speaks HTTPS: use %1")
            .arg(cause.target);
    // These two kinds, and any value the switch does not name, end in the generic phrase after the
    // switch.
    case Kind::Other:
    case Kind::Unstated:
        break;
    }
    return QCoreApplication::translate("camsd::CauseText", "the transfer failed (camsd.log tells why)");
}

QString failureText(const WebCopyFileResult& result)
{
    // The result's own error text is used only when no cause kind was recorded and that text is
    // not empty; otherwise the cause decides the phrase.
    if (result.cause.kind == FailureCause::Kind::Unstated && !result.error.isEmpty()) {
        return result.error;
    }
    return causeText(result.cause);
}

QString dayListFailureText(const QString& day, const DaySaveReport& report)
{
    const Error& index = report.index.error;
    // The index is checked first: a page sent in its place, then any other failure of the index.
    // The snapshots are looked at only when the index was fetched, and only a fetch failure with a
    // stated cause is named.
    if (index.kind == Error::Kind::ReadFailed) {
        return QCoreApplication::translate("camsd::CauseText",
                                           "the camera sent a page instead of the index of %1")
            .arg(day);
    }
    if (index.failed()) {
        return QCoreApplication::translate("camsd::CauseText", "cannot fetch the index of %1: %2")
            .arg(day, causeText(index.cause));
    }
    const Error& pictures = report.snapshots.error;
    if (pictures.kind == Error::Kind::FetchFailed && pictures.cause.kind != FailureCause::Kind::Unstated) {
        return QCoreApplication::translate("camsd::CauseText", "cannot list the snapshots of %1: %2")
            .arg(day, causeText(pictures.cause));
    }
    return QCoreApplication::translate("camsd::CauseText",
                                       "the recordings of %1 could not be listed (camsd.log tells why)")
        .arg(day);
}

QString errorText(const Error& error)
{
    // The same sentence documentText throws, so both ways of failing to read a page read alike;
    // any other kind shows its detail as it stands.
    if (error.kind == Error::Kind::PageUnreadable) {
        return QCoreApplication::translate("camsd::CauseText",
                                           "The page's source could not be read from the browser.");
    }
    return error.detail;
}

} // namespace camsd
