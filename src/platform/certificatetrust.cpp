/*
 * Turns a camera's certificate into the two values the trust prompt needs: an uppercase,
 * colon-separated SHA-256 fingerprint of the whole certificate to show, and a "sha256//" Base64
 * hash of its public key to pin. From those it decides whether earlier trust already covers the
 * certificate. askCameraTrust refuses a certificate with no key at once, answers a covered one
 * without asking, and otherwise waits on a message box.
 */
#include "platform/certificatetrust.h"

#include "platform/messageboxes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSslKey>

using namespace Qt::StringLiterals;

namespace camsd {

std::optional<CameraCertificate> cameraCertificate(const QSslCertificate& certificate)
{
    const QByteArray key = certificate.publicKey().toDer();
    // A null certificate, or one whose public key gives no DER bytes, yields nothing to show or
    // pin.
    if (certificate.isNull() || key.isEmpty()) {
        return std::nullopt;
    }
    CameraCertificate c;
    c.fingerprint = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
    c.pinnedKey = u"sha256//"_s +
                  QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toBase64());
    return c;
}

bool isTrusted(const QSslCertificate& certificate, const TlsTrust& trust)
{
    const std::optional<CameraCertificate> c = cameraCertificate(certificate);
    if (!c) {
        return false;
    }
    if (!trust.pinnedKey.isEmpty() && c->pinnedKey == trust.pinnedKey) {
        return true;
    }
    return !trust.caFile.isEmpty() && QSslCertificate::fromPath(trust.caFile).contains(certificate);
}

void askCameraTrust(MessageBoxes& messages, QWidget* parent, const QString& host,
                    const QSslCertificate& certificate, const TlsTrust& trust,
                    std::function<void(const std::optional<QString>& pinnedKey)> answer)
{
    const std::optional<CameraCertificate> c = cameraCertificate(certificate);
    if (!c) {
        answer(std::nullopt);
        return;
    }
    if (isTrusted(certificate, trust)) {
        // When the CA file covers the certificate and no key is pinned yet, the certificate's own
        // key is returned so the caller can pin it.
        answer(trust.pinnedKey.isEmpty() ? c->pinnedKey : trust.pinnedKey);
        return;
    }
    const QString text =
        QCoreApplication::translate(
            "camsd::CertificateTrust",
            "The camera at %1 shows a certificate that nothing on this computer vouches for, as cameras "
            "that make their own do.\n\nIts SHA-256 fingerprint:\n%2\n\nTrust this camera only if the "
            "fingerprint is the one the camera itself shows (its web page or its manual says where). The "
            "camera's key is then kept in the settings, and a camera with another key is refused.")
            .arg(host, c->fingerprint);
    // The key is captured by value, because c is local and is gone by the time the box is
    // answered.
    messages.trust(parent, text, [pinned = c->pinnedKey, answer = std::move(answer)](bool trusted) {
        answer(trusted ? std::optional(pinned) : std::nullopt);
    });
}

} // namespace camsd
