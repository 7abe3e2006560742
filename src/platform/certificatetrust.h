#pragma once
// Trust in an HTTPS camera whose certificate nothing vouches for (a camera makes its own): the
// user is shown its SHA-256 fingerprint to compare with the camera's, and trusting it pins its
// public key, never "accept anything". The browser panes and the engine's refusals ask alike.
#include "transfer/webcopy.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace camsd {

class MessageBoxes;

struct CameraCertificate
{
    QString fingerprint; // SHA-256 of the certificate, as pairs of hex digits joined by ':'
    QString pinnedKey;   // "sha256//" + Base64 of the SHA-256 of its public key, as the engine pins it
};

// Of a certificate; nullopt when it is none.
std::optional<CameraCertificate> cameraCertificate(const QSslCertificate& certificate);

// Whether the trust already given takes certificate: its key is the pinned one, or it is one of
// the certificates of the trust's file.
bool isTrusted(const QSslCertificate& certificate, const TlsTrust& trust);

// Asks whether to trust the camera at host that shows certificate, unless the trust already
// given takes it. answer follows, later: the key to pin when the user trusts it (the trust's own
// when it took it already), nullopt when not.
void askCameraTrust(MessageBoxes& messages, QWidget* parent, const QString& host,
                    const QSslCertificate& certificate, const TlsTrust& trust,
                    std::function<void(const std::optional<QString>& pinnedKey)> answer);

} // namespace camsd
