#include "cli/causewords.h"

using namespace Qt::StringLiterals;

namespace camsd::cli {

QString cliReason(const FetchResult& result)
{
    switch (result.cause.kind) {
    case FailureCause::Kind::Untrusted:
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

} // namespace camsd::cli
