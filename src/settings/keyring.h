#pragma once
// The desktop's keyring (the Secret Service), where the camera's password may be kept instead of
// the settings file. Its answers take their time (a locked keyring asks its user), so they come as
// jobs of the session's contract: the window carries on in their finished handler, camsd-cli waits.
#include "common/error.h"
#include "common/job.h"

#include <QObject>
#include <QString>

#include <functional>

namespace camsd {

struct KeyringAnswer
{
    QString password; // what a read found
    // Why not: its kind is what the front ends word, its detail the keyring's own words. A read of
    // an entry found only among locked ones is KeyringLocked: the keyring holds it, but was not
    // opened (its user did not unlock it, or nobody was there to ask).
    Error error = {};

    bool ok() const { return !error.failed(); }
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
