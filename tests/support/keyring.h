#pragma once
// A keyring that tests read and set: a map of entries (some of them locked), one that is not there
// at all, or one whose answers wait until the test releases them.
#include "settings/keyring.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace camsd {

class FakeKeyring final : public Keyring
{
    Q_OBJECT
public:
    using Keyring::Keyring;

    QMap<QString, QString> entries;
    // Entries the keyring holds locked: a read finds them but gets no password.
    QStringList locked;
    // Empty: the keyring works; otherwise every job fails with these words, as without a desktop.
    QString unavailable;
    Error::Kind unavailableAs = Error::Kind::NoKeyring;
    // Answers wait in pending until release() while this holds.
    bool holdAnswers = false;
    int jobs = 0; // how many were asked for

    // Gives the held answers, in the order they were asked for.
    void release();
    qsizetype pending() const { return m_held.size(); }

protected:
    void carryOut(Operation operation, const QString& entry, const QString& password, Answer answer) override;

private:
    QList<std::function<void()>> m_held;
};

} // namespace camsd
