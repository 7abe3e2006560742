/*
 * Turns the engine's failures into what the command line prints and exits with. cliReason takes a
 * failed fetch's error text and, for certificate causes, adds what the user can do. failureOf
 * pairs an Error's kind with an exit status and a message.
 */
#include "cli/causewords.h"

using namespace Qt::StringLiterals;

namespace camsd::cli {

QString cliReason(const FetchResult& result)
{
    switch (result.cause.kind) {
    case FailureCause::Kind::Untrusted:
        // A self-signed certificate gets a line of its own instead of the engine's error text.
        if (result.cause.selfSigned) {
            return u"the camera's certificate is self-signed and not trusted: give it with --cacert FILE or "
                   u"trust it in the window"_s;
        }
        return result.error +
               u": give the certificate of its authority with --cacert FILE or trust the camera "
               u"in the window"_s;
    case FailureCause::Kind::NotPinned:
        // The key the window was told to trust is gone: a new certificate, or another server.
        return result.error + u": if the camera has a new certificate, trust it again in the window"_s;
    default:
        return result.error;
    }
}

Failure failureOf(const Error& error)
{
    switch (error.kind) {
    case Error::Kind::FolderBusy: {
        const QString& folder = error.path;
        // One trailing slash is dropped for display: "/data/" shows as "/data", while "/" alone
        // stays as it is.
        const QString shown = folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
        return {ExitBusy, u"another run is writing to %1: not waiting for it (--no-wait)"_s.arg(shown)};
    }
    case Error::Kind::FolderUnusable:
        return {ExitUsage, u"the download folder cannot be locked: "_s + error.detail};
    case Error::Kind::ClearFailed:
    case Error::Kind::ExportRefused:
        return {ExitUsage, error.detail}; // what was asked for cannot be done as asked
    // Every other kind exits as a plain failure with the error's own detail.
    default:
        return {ExitFailed, error.detail};
    }
}

} // namespace camsd::cli
