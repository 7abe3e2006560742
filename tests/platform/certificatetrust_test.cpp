/*
 * Checks the camera certificate's trust step. cameraCertificate() must give the same SHA-256
 * fingerprint and pinned key that openssl gives for the test certificate. askCameraTrust() must
 * hand back a pin only when the user says yes, or when the given TlsTrust already covers the
 * certificate. Answering replaces the message boxes: it answers the trust question at once with a
 * set reply and records each text it showed. A test can then tell whether the user was asked, and
 * what they read.
 */
#include "platform/certificatetrust.h"

#include "platform/messageboxes.h"

#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// The fixture's figures, as openssl gives them:
//   openssl x509 -in camera.pem -noout -fingerprint -sha256
//   openssl x509 -in camera.pem -pubkey -noout | openssl pkey -pubin -outform der |
//     openssl dgst -sha256 -binary | base64
const QString Fingerprint =
    u"13:C2:41:22:11:86:33:67:03:A0:D2:D0:28:3E:4C:7B:97:73:B6:AC:A5:68:98:56:CA:76:FB:87:F0:67:B6:B6"_s;
const QString Pin = u"sha256//m3GmuKE1eJ3Vqbc63U/tK6ZYSmtRoV3q54+1GAm8UmU="_s;

QString fixturePath()
{
    return QStringLiteral(CAMSD_TEST_DATA) + u"/tls/camera.pem"_s;
}

QSslCertificate fixture()
{
    const QList<QSslCertificate> all = QSslCertificate::fromPath(fixturePath());
    // fromPath finds no certificate if the data file is absent; a null certificate then reaches
    // the code under test, and front() is never called on an empty list.
    return all.isEmpty() ? QSslCertificate() : all.front();
}

// Answers the trust question as told, at once, and keeps what it asked.
class Answering final : public MessageBoxes
{
public:
    bool reply = false;
    QStringList asked;
    void error(QWidget*, const QString&) override {}
    void info(QWidget*, const QString&) override {}
    void question(QWidget*, const QString&, std::chrono::seconds, std::function<void(Answer)> answer) override
    {
        // Any timed question is answered No at once, so nothing here waits on its timeout.
        answer(Answer::No);
    }
    void trust(QWidget*, const QString& text, std::function<void(bool)> answer) override
    {
        asked.append(text);
        // The answer is given before trust() returns, so askCameraTrust gets it within the same
        // call.
        answer(reply);
    }
};

// The outer optional tells whether the callback ran before askCameraTrust returned. The inner one
// is the pin it gave, or nullopt when the certificate was not trusted.
std::optional<std::optional<QString>> ask(Answering& boxes, const TlsTrust& trust)
{
    std::optional<std::optional<QString>> got;
    askCameraTrust(boxes, nullptr, u"cam:8443"_s, fixture(), trust,
                   [&](const std::optional<QString>& pinned) { got = pinned; });
    return got;
}

} // namespace

TEST(CertificateTrust, TheFingerprintAndTheKeyAreThoseOpensslGives)
{
    const std::optional<CameraCertificate> c = cameraCertificate(fixture());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fingerprint, Fingerprint);
    EXPECT_EQ(c->pinnedKey, Pin);
    // A null certificate yields no figures at all, not empty ones.
    EXPECT_FALSE(cameraCertificate(QSslCertificate()));
}

TEST(CertificateTrust, OnlyTheUsersYesOrTrustAlreadyGivenTakesACertificate)
{
    QTemporaryDir dir;
    const QString otherFile = dir.filePath(u"other.pem"_s);
    QFile other(otherFile);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a certificate\n");
    other.close();
    struct Case
    {
        const char* name;
        TlsTrust trust;
        bool reply;
        bool asked;
        std::optional<QString> pinned;
    };
    // Each row gives the trust to start from (certificate file, pinned key), the user's reply,
    // whether a question must be shown and the pin expected back. A pin of another key is no
    // trust: the user is asked, and a yes returns this certificate's pin. A file holding no
    // certificate also leads to a question.
    const Case cases[] = {
        {"nothing given, the user cancels", {}, false, true, std::nullopt},
        {"nothing given, the user trusts it", {}, true, true, Pin},
        {"its key pinned", {{}, Pin}, false, false, Pin},
        {"another key pinned: asked again", {{}, u"sha256//AAAA"_s}, true, true, Pin},
        {"in the certificate file", {fixturePath(), {}}, false, false, Pin},
        {"not in the certificate file", {otherFile, {}}, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answering boxes;
        boxes.reply = c.reply;
        const auto got = ask(boxes, c.trust);
        ASSERT_TRUE(got) << "no answer";
        EXPECT_EQ(*got, c.pinned);
        // This is an ASSERT, so front() below is only reached when exactly one question was shown.
        ASSERT_EQ(boxes.asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            // The question must name the host with its port, and show the fingerprint the user can
            // compare.
            EXPECT_TRUE(boxes.asked.front().contains(u"cam:8443"_s));
            EXPECT_TRUE(boxes.asked.front().contains(Fingerprint));
        }
    }
}
