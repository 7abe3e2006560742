#include "cli/keyringpassword.h"

#include "cli/jobwait.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <future>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

KeyringAnswer readHere(const KeyringMaker& maker, const QString& entry, std::chrono::milliseconds patience)
{
    const std::unique_ptr<Keyring> keyring = maker ? maker() : std::make_unique<DesktopKeyring>();
    KeyringJob* job = keyring->read(entry);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, job, &KeyringJob::cancel);
    bound.start(patience);
    return waitFor(job);
}

// Why the command cannot go on without the password, and what its user can do instead.
Failure refusal(const QString& entry, const Error& error, std::chrono::milliseconds patience)
{
    const QString said = u"the settings say the desktop's keyring holds the password of %1"_s.arg(entry);
    switch (error.kind) {
    case Error::Kind::KeyringSilent: // only the bound on the wait stops it
        return {ExitUsage, u"%1, but it gave no answer within %2 s (a locked keyring waits for its user "
                           u"to unlock it): give --password-file FILE"_s.arg(said)
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(patience).count())};
    case Error::Kind::KeyringLocked:
        return {ExitUsage, u"%1, but the keyring is locked: unlock it in the desktop session of the user who "
                           u"stored it, or give --password-file FILE"_s.arg(said)};
    case Error::Kind::NoStoredPassword:
        return {ExitUsage, u"%1, but the keyring holds none under that name: give --password-file FILE, "
                           u"or let the window keep the password in the keyring again"_s.arg(said)};
    default:
        return {ExitUsage, u"%1, but it cannot be read (%2): run the command in the desktop session of the "
                           u"user who stored it, or give --password-file FILE"_s.arg(said, error.detail)};
    }
}

} // namespace

void takeKeyringPassword(Config& config, const KeyringMaker& maker, std::chrono::milliseconds patience)
{
    if (config.keyringEntry.isEmpty()) {
        return;
    }
    KeyringAnswer answer;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        answer = readHere(maker, config.keyringEntry, patience);
    } else {
        // Cameras run at once on threads of their own, but the keyring library keeps one queue of
        // jobs for the program, bound to the thread that used it first: every read is the main
        // thread's, whose loop runs while the cameras do.
        std::promise<KeyringAnswer> read;
        std::future<KeyringAnswer> answered = read.get_future();
        QMetaObject::invokeMethod(
            app, [&] { read.set_value(readHere(maker, config.keyringEntry, patience)); },
            Qt::QueuedConnection);
        answer = answered.get();
    }
    if (answer.ok()) {
        config.profile.password = answer.password;
        return;
    }
    throw refusal(config.keyringEntry, answer.error, patience);
}

} // namespace camsd::cli
