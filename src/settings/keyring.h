#pragma once
// The desktop's keyring (the Secret Service), where the camera's password may be kept instead of
// the settings file. Its answers take their time (a locked keyring asks its user), so they come as
// jobs of the session's contract: the window carries on in their finished handler, camsd-cli waits.
#include "common/job.h"

#include <QObject>
#include <QString>

#include <functional>

namespace camsd {

struct KeyringAnswer
{
    bool ok = false;
    QString password; // what a read found
    // A read found no password under the name: the keyring itself works.
    bool missing = false;
    QString error; // why not, in the keyring's words; empty when ok
    // A read found the name only among locked entries: the keyring holds it, but is locked and was
    // not opened (its user did not unlock it, or nobody was there to ask).
    bool locked = false;
    // Why not, as a value the window words in its language; error keeps the keyring's own words.
    enum class Failure {
        None,
        NoKeyring, // no keyring service answers on the desktop
        Locked,    // the keyring stayed locked
        Denied,    // the keyring, or its user, refused the access
        NoAnswer,  // nobody waited longer for the answer
        Other,
    };
    Failure failure = Failure::None;
};

class KeyringJob final : public SessionJob
{
    Q_OBJECT
public:
    // Stops waiting for the keyring: finished comes at once, and its late answer is dropped.
    void cancel() override;
    const KeyringAnswer& result() const { return m_result; }

Q_SIGNALS:
    void finished(const camsd::KeyringAnswer& answer);

private:
    friend class Keyring;
    explicit KeyringJob(QObject* keyring) : SessionJob(keyring) {}
    ~KeyringJob() override = default;
    void answer(const KeyringAnswer& answer);

    KeyringAnswer m_result;
};

class Keyring : public QObject
{
    Q_OBJECT
public:
    explicit Keyring(QObject* parent = nullptr) : QObject(parent) {}

    // Each job starts on the next turn of the event loop, so that its caller connects first.
    KeyringJob* read(const QString& entry);
    KeyringJob* write(const QString& entry, const QString& password);
    KeyringJob* remove(const QString& entry);

protected:
    enum class Operation { Read, Write, Remove };
    using Answer = std::function<void(const KeyringAnswer&)>;
    // Asks the keyring and calls answer once, at once or later; an answer to a job that ended
    // meanwhile is dropped.
    virtual void carryOut(Operation operation, const QString& entry, const QString& password,
                          Answer answer) = 0;

private:
    KeyringJob* start(Operation operation, const QString& entry, const QString& password);
};

// The desktop's own keyring through QtKeychain: the Secret Service, or KWallet on Plasma. Never a
// plain-text fallback: where there is no keyring, every job fails and says why.
class DesktopKeyring final : public Keyring
{
    Q_OBJECT
public:
    using Keyring::Keyring;

protected:
    void carryOut(Operation operation, const QString& entry, const QString& password, Answer answer) override;
};

// The name of a camera's password in the keyring: the user at the camera's address, so that the
// passwords of several cameras (or users of one) do not collide.
QString keyringEntry(const QString& user, const QString& address);

} // namespace camsd
