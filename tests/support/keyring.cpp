#include "support/keyring.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

KeyringAnswer failed(const QString& error, KeyringAnswer::Failure failure)
{
    KeyringAnswer a;
    a.error = error;
    a.failure = failure;
    return a;
}

} // namespace

void FakeKeyring::release()
{
    holdAnswers = false;
    const auto held = std::exchange(m_held, {});
    for (const auto& give : held) {
        give();
    }
}

void FakeKeyring::carryOut(Operation operation, const QString& entry, const QString& password, Answer answer)
{
    ++jobs;
    // The keyring's state as the job is carried out, not as it was asked for.
    auto give = [this, operation, entry, password, answer] {
        if (!unavailable.isEmpty()) {
            answer(failed(unavailable, unavailableAs));
        } else if (operation == Operation::Write) {
            entries.insert(entry, password);
            answer({true, {}, false, {}});
        } else if (operation == Operation::Remove) {
            entries.remove(entry);
            answer({true, {}, false, {}});
        } else if (locked.contains(entry)) {
            KeyringAnswer a = failed(u"the keyring is locked"_s, KeyringAnswer::Failure::Locked);
            a.locked = true;
            answer(a);
        } else if (const auto it = entries.constFind(entry); it != entries.cend()) {
            answer({true, *it, false, {}});
        } else {
            KeyringAnswer a = failed(u"no such entry"_s, KeyringAnswer::Failure::None);
            a.missing = true;
            answer(a);
        }
    };
    if (holdAnswers) {
        m_held.append(give);
    } else {
        give();
    }
}

} // namespace camsd
