#include "settings/keyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// The keyring's service name for every entry of ours.
const QString KeyringService = u"camsd"_s;

// A job may outlive the keyring that asked (a command that stopped waiting), and its late answer
// must still find its own job: the application holds what is left at its end.
QObject* jobOwner()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && app->thread() == QThread::currentThread() ? app : nullptr;
}

QString errorText(const QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoBackendAvailable && job.errorString().isEmpty()) {
        return u"no keyring service is available"_s;
    }
    return job.errorString().isEmpty() ? u"the keyring refused (error %1)"_s.arg(job.error())
                                       : job.errorString();
}

Error::Kind kindOf(QKeychain::Error error, bool reading)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Error::Kind::NoKeyring;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Error::Kind::KeyringDenied;
    case QKeychain::EntryNotFound:
        return reading ? Error::Kind::NoStoredPassword : Error::Kind::KeyringFailed;
    default:
        return Error::Kind::KeyringFailed;
    }
}

// The keyring library says "not found" also of an entry in a locked collection it could not open.
// The Secret Service itself tells locked entries apart (SearchItems: unlocked, then locked), under
// the attributes the library stores its entries with; where no Secret Service answers (KWallet),
// "not found" stands.
void answerUnlessLocked(const QString& entry, KeyringAnswer missing,
                        const std::function<void(const KeyringAnswer&)>& answer)
{
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    QDBusMessage search =
        QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                       u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
    const QMap<QString, QString> attributes{{u"user"_s, entry}, {u"server"_s, KeyringService}};
    search << QVariant::fromValue(attributes);
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(search), jobOwner());
    QObject::connect(call, &QDBusPendingCallWatcher::finished, call,
                     [missing, answer](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         KeyringAnswer a = missing;
                         const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *w;
                         if (found.isValid() && !found.argumentAt<1>().isEmpty()) {
                             a.error = {Error::Kind::KeyringLocked, u"the keyring is locked"_s};
                         }
                         answer(a);
                     });
}

} // namespace

void KeyringJob::cancel()
{
    answer({{}, {Error::Kind::KeyringSilent, u"nobody waited longer for the keyring's answer"_s}});
}

void KeyringJob::answer(const KeyringAnswer& answer)
{
    if (isFinished()) {
        return;
    }
    m_result = answer;
    finish([this] { Q_EMIT finished(m_result); });
}

KeyringJob* Keyring::read(const QString& entry)
{
    return start(Operation::Read, entry, {});
}

KeyringJob* Keyring::write(const QString& entry, const QString& password)
{
    return start(Operation::Write, entry, password);
}

KeyringJob* Keyring::remove(const QString& entry)
{
    return start(Operation::Remove, entry, {});
}

KeyringJob* Keyring::start(Operation operation, const QString& entry, const QString& password)
{
    auto* job = new KeyringJob(this);
    QTimer::singleShot(0, job, [this, job, operation, entry, password] {
        carryOut(operation, entry, password, [job = QPointer<KeyringJob>(job)](const KeyringAnswer& a) {
            if (job) {
                job->answer(a);
            }
        });
    });
    return job;
}

void DesktopKeyring::carryOut(Operation operation, const QString& entry, const QString& password,
                              Answer answer)
{
    const QString& service = KeyringService;
    QKeychain::Job* job = nullptr;
    if (operation == Operation::Read) {
        job = new QKeychain::ReadPasswordJob(service, jobOwner());
    } else if (operation == Operation::Write) {
        auto* write = new QKeychain::WritePasswordJob(service, jobOwner());
        write->setTextData(password);
        job = write;
    } else {
        job = new QKeychain::DeletePasswordJob(service, jobOwner());
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry);
    connect(job, &QKeychain::Job::finished, this, [operation, answer](QKeychain::Job* done) {
        KeyringAnswer a;
        const QKeychain::Error error = done->error();
        // A removal of what is not there leaves the keyring as asked.
        if (error == QKeychain::NoError ||
            (error == QKeychain::EntryNotFound && operation == Operation::Remove)) {
            if (operation == Operation::Read) {
                a.password = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
            }
        } else {
            Error::Kind kind = kindOf(error, operation == Operation::Read);
            // Without a session bus the library only says it could not connect.
            if (kind != Error::Kind::NoStoredPassword && !QDBusConnection::sessionBus().isConnected()) {
                kind = Error::Kind::NoKeyring;
            }
            a.error = {kind, errorText(*done)};
        }
        if (a.error.kind == Error::Kind::NoStoredPassword) {
            answerUnlessLocked(done->key(), a, answer);
            return;
        }
        answer(a);
    });
    job->start();
}

QString keyringEntry(const QString& user, const QString& address)
{
    // An '@' in the user name would make two cameras' names alike.
    return QString::fromLatin1(QUrl::toPercentEncoding(user)) + u'@' + address.trimmed();
}

} // namespace camsd
