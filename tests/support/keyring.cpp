/*
 * Fakes a keyring's answers. carryOut wraps each job in a closure that reads the fake's public
 * fields only when it runs, then either runs it at once or queues it until release().
 */
#include "support/keyring.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

void FakeKeyring::release()
{
    holdAnswers = false;
    // The queue is swapped out first, so an answer that asks for another job during release finds
    // holdAnswers false and is answered at once, instead of being appended to the list being
    // walked.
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
        // Unavailability is checked first, so it overrides writes, removals and locks alike;
        // locked only affects reads.
        if (!unavailable.isEmpty()) {
            answer({{}, {unavailableAs, unavailable}});
        } else if (operation == Operation::Write) {
            entries.insert(entry, password);
            answer({});
        } else if (operation == Operation::Remove) {
            entries.remove(entry);
            answer({});
        } else if (locked.contains(entry)) {
            answer({{}, {Error::Kind::KeyringLocked, u"the keyring is locked"_s}});
        } else if (const auto it = entries.constFind(entry); it != entries.cend()) {
            answer({*it});
        } else {
            answer({{}, {Error::Kind::NoStoredPassword, u"no such entry"_s}});
        }
    };
    if (holdAnswers) {
        m_held.append(give);
    } else {
        give();
    }
}

} // namespace camsd
