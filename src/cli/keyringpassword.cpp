#include "cli/keyringpassword.h"

#include "cli/jobwait.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <future>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

struct Outcome
{
    KeyringAnswer answer;
    bool late = false; // the keyring gave no answer in time
};

Outcome readHere(const KeyringMaker& maker, const QString& entry, std::chrono::milliseconds patience)
{
    const std::unique_ptr<Keyring> keyring = maker ? maker() : std::make_unique<DesktopKeyring>();
    KeyringJob* job = keyring->read(entry);
    Outcome outcome;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, job, [job, &outcome] {
        outcome.late = true;
        job->cancel();
    });
    bound.start(patience);
    outcome.answer = waitFor(job);
    return outcome;
}

} // namespace

void takeKeyringPassword(Config& config, const KeyringMaker& maker, std::chrono::milliseconds patience)
{
    if (config.keyringEntry.isEmpty()) {
        return;
    }
    Outcome outcome;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        outcome = readHere(maker, config.keyringEntry, patience);
    } else {
        // Cameras run at once on threads of their own, but the keyring library keeps one queue of
        // jobs for the program, bound to the thread that used it first: every read is the main
        // thread's, whose loop runs while the cameras do.
        std::promise<Outcome> read;
        std::future<Outcome> answered = read.get_future();
        QMetaObject::invokeMethod(
            app, [&] { read.set_value(readHere(maker, config.keyringEntry, patience)); },
            Qt::QueuedConnection);
        outcome = answered.get();
    }
    if (outcome.answer.ok) {
        config.profile.password = outcome.answer.password;
        return;
    }
    const QString said =
        u"the settings say the desktop's keyring holds the password of %1"_s.arg(config.keyringEntry);
    if (outcome.late) {
        throw Failure(ExitUsage,
                      u"%1, but it gave no answer within %2 s (a locked keyring waits for its user "
                      u"to unlock it): give --password-file FILE"_s.arg(said)
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(patience).count()));
    }
    if (outcome.answer.locked) {
        throw Failure(ExitUsage,
                      u"%1, but the keyring is locked: unlock it in the desktop session of the user who "
                      u"stored it, or give --password-file FILE"_s.arg(said));
    }
    if (outcome.answer.missing) {
        throw Failure(ExitUsage,
                      u"%1, but the keyring holds none under that name: give --password-file FILE, "
                      u"or let the window keep the password in the keyring again"_s.arg(said));
    }
    throw Failure(ExitUsage,
                  u"%1, but it cannot be read (%2): run the command in the desktop session of the "
                  u"user who stored it, or give --password-file FILE"_s.arg(said, outcome.answer.error));
}

} // namespace camsd::cli
