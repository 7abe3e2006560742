#include "app/keyringoption.h"

#include "settings/settings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Stands in where the window was given no keyring: the box then says so when ticked.
class AbsentKeyring final : public Keyring
{
protected:
    void carryOut(Operation, const QString&, const QString&, Answer answer) override
    {
        answer({{}, {Error::Kind::NoKeyring, u"no keyring was given to the window"_s}});
    }
};

// A keyring that answers within this is not said to be awaited: most do at once.
constexpr int AwaitedAfterMs = 1500;

// Why the keyring said no, in the window's language: the service's own words (D-Bus errors, in
// English) are for the log.
QString reasonOf(const Error& error)
{
    switch (error.kind) {
    case Error::Kind::NoKeyring:
        return KeyringOption::tr("no keyring is available");
    case Error::Kind::KeyringLocked:
        return KeyringOption::tr("the keyring is locked");
    case Error::Kind::KeyringDenied:
        return KeyringOption::tr("the keyring refused access");
    case Error::Kind::KeyringSilent:
        return KeyringOption::tr("the keyring did not answer");
    default:
        break;
    }
    return KeyringOption::tr("the keyring failed (camsd.log tells why)");
}

} // namespace

KeyringOption::KeyringOption(std::unique_ptr<Keyring> keyring, const Controls& controls,
                             std::function<void(const QString&)> note,
                             std::function<void(const QString&)> log, std::function<void()> store,
                             QObject* parent)
    : QObject(parent), m_keyring(keyring ? std::move(keyring) : std::make_unique<AbsentKeyring>()),
      m_controls(controls), m_note(std::move(note)), m_log(std::move(log)), m_store(std::move(store)),
      m_waiting(new QTimer(this))
{
    m_waiting->setSingleShot(true);
    m_waiting->setInterval(AwaitedAfterMs);
    connect(m_waiting, &QTimer::timeout, this, [this] {
        m_waitingSaid = true;
        m_note(tr("Waiting for the keyring to answer…"));
    });
    connect(m_controls.box, &QCheckBox::clicked, this, &KeyringOption::onBoxClicked);
    for (QLineEdit* field : {m_controls.address, m_controls.user, m_controls.password}) {
        connect(field, &QLineEdit::editingFinished, this, &KeyringOption::sync);
    }
}

// The keyring's jobs are its children: they go with it, and their answers with them.
KeyringOption::~KeyringOption() = default;

void KeyringOption::load(const Settings& loaded)
{
    m_controls.box->setChecked(loaded.keyring);
    if (!loaded.keyring) {
        return;
    }
    if (!loaded.password.isEmpty()) {
        // Kept in the file while the keyring could not take it: moved now.
        sync();
        return;
    }
    const QString name = keyringEntry(loaded.userName, loaded.url);
    m_read = m_keyring->read(name);
    await(m_read);
    connect(m_read, &KeyringJob::finished, this, [this, name](const KeyringAnswer& answer) {
        // Over, though the job is deleted only later.
        m_read.clear();
        if (answer.ok()) {
            // One typed meanwhile is the newer: sync moves it into the keyring.
            if (m_controls.password->text().isEmpty()) {
                m_controls.password->setText(answer.password);
            }
            m_held = Entry{name, answer.password};
        } else if (answer.error.kind == Error::Kind::NoStoredPassword) {
            m_note(tr("The keyring holds no password for %1: type it in the Password field.").arg(name));
        } else {
            noteFailure(
                tr("The password could not be read from the keyring: %1. Type it in the Password field."),
                answer.error);
        }
        sync();
    });
}

void KeyringOption::prepareToStore(Settings& s) const
{
    s.keyring = m_controls.box->isChecked();
    if (s.keyring && m_held == Entry{keyringEntry(s.userName, s.url), s.password}) {
        s.password.clear();
    }
}

KeyringOption::Entry KeyringOption::wanted() const
{
    return {keyringEntry(m_controls.user->text(), m_controls.address->text()), m_controls.password->text()};
}

void KeyringOption::onBoxClicked(bool ticked)
{
    if (ticked) {
        m_remove.clear();
    } else {
        // The file takes the password back before the keyring lets it go: nothing is lost between.
        m_store();
        m_remove = m_held ? m_held->name : wanted().name;
    }
    sync();
}

void KeyringOption::sync()
{
    if (m_job || m_read) {
        return; // its end syncs again
    }
    if (!m_controls.box->isChecked()) {
        if (!m_remove.isEmpty()) {
            remove(std::exchange(m_remove, {}));
        }
        return;
    }
    const Entry want = wanted();
    // An empty field has nothing to keep, and must not replace a password the keyring could not
    // give; one emptied on purpose must not come back from the keyring at the next start.
    if (want.password.isEmpty()) {
        if (m_held && m_held->name == want.name) {
            remove(want.name);
        }
        return;
    }
    if (m_held == want) {
        return;
    }
    m_job = m_keyring->write(want.name, want.password);
    await(m_job);
    connect(m_job, &KeyringJob::finished, this, [this, want](const KeyringAnswer& answer) {
        m_job.clear();
        if (answer.ok()) {
            m_held = want;
        } else {
            m_held.reset();
            m_controls.box->setChecked(false);
            noteFailure(tr("The keyring cannot keep the password (%1): it stays in the settings file."),
                        answer.error);
        }
        // The file gives up its copy now, or keeps it, not only at close.
        m_store();
        sync();
    });
}

void KeyringOption::remove(const QString& name)
{
    m_job = m_keyring->remove(name);
    await(m_job);
    connect(m_job, &KeyringJob::finished, this, [this, name](const KeyringAnswer& answer) {
        m_job.clear();
        if (!answer.ok()) {
            noteFailure(tr("The password could not be removed from the keyring: %1"), answer.error);
        } else if (m_held && m_held->name == name) {
            m_held.reset();
        }
        sync();
    });
}

void KeyringOption::await(KeyringJob* job)
{
    m_waiting->start();
    connect(job, &KeyringJob::finished, this, [this] {
        m_waiting->stop();
        // The waiting is over; a failure says so next.
        if (std::exchange(m_waitingSaid, false)) {
            m_note({});
        }
    });
}

void KeyringOption::noteFailure(const QString& sentence, const Error& error)
{
    m_log(u"keyring: "_s + error.detail);
    m_note(sentence.arg(reasonOf(error)));
}

} // namespace camsd
