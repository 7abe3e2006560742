// The keyring seam: names that keep cameras apart, the job contract every keyring keeps (on the fake
// one), and the desktop's keyring where there is none, and in a private session where there is one.
#include "settings/keyring.h"

#include "support/eventloop.h"
#include "support/jobs.h"
#include "support/keyring.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Waits for job and counts its finished signals until the loop has run dry.
struct Watched
{
    KeyringAnswer answer;
    int finishedCount = 0;
};

Watched watch(KeyringJob* job)
{
    auto watched = std::make_shared<Watched>();
    QObject::connect(job, &KeyringJob::finished, job, [watched](const KeyringAnswer& a) {
        watched->answer = a;
        ++watched->finishedCount;
    });
    waitUntil([&] { return watched->finishedCount > 0; });
    return *watched;
}

} // namespace

TEST(KeyringEntry, CamerasAndUsersGetNamesOfTheirOwn)
{
    const std::pair<QString, QString> logins[] = {
        {u"admin"_s, u"192.168.0.100"_s},
        {u"admin"_s, u"192.168.0.101"_s},
        {u"viewer"_s, u"192.168.0.100"_s},
        {u"admin"_s, u"192.168.0.100:8080"_s},
        {u"a@b"_s, u"c"_s},
        {u"a"_s, u"b@c"_s},
        {u""_s, u"192.168.0.100"_s},
        {u"admin"_s, u""_s},
    };
    QSet<QString> names;
    for (const auto& [user, address] : logins) {
        names.insert(keyringEntry(user, address));
    }
    EXPECT_EQ(names.size(), std::size(logins));
    // The address as the field may hold it, blanks around it typed by mistake.
    EXPECT_EQ(keyringEntry(u"admin"_s, u" 192.168.0.100 "_s), keyringEntry(u"admin"_s, u"192.168.0.100"_s));
    EXPECT_EQ(keyringEntry(u"admin"_s, u"192.168.0.100"_s), u"admin@192.168.0.100"_s);
}

TEST(KeyringJobs, EachAnswersOnceAfterItsCallerConnected)
{
    FakeKeyring keyring;
    // The fake answers at once when asked; the job still reaches a caller that connects after.
    EXPECT_TRUE(watch(keyring.write(u"admin@cam"_s, u"s3cr3t"_s)).answer.ok());
    const Watched read = watch(keyring.read(u"admin@cam"_s));
    EXPECT_TRUE(read.answer.ok());
    EXPECT_EQ(read.answer.password, u"s3cr3t"_s);
    EXPECT_EQ(read.finishedCount, 1);

    EXPECT_TRUE(watch(keyring.remove(u"admin@cam"_s)).answer.ok());
    const Watched gone = watch(keyring.read(u"admin@cam"_s));
    EXPECT_FALSE(gone.answer.ok());
    EXPECT_EQ(gone.answer.error.kind, Error::Kind::NoStoredPassword);

    keyring.unavailable = u"no keyring here"_s;
    const Watched refused = watch(keyring.write(u"admin@cam"_s, u"s3cr3t"_s));
    EXPECT_FALSE(refused.answer.ok());
    EXPECT_NE(refused.answer.error.kind, Error::Kind::NoStoredPassword);
    EXPECT_EQ(refused.answer.error.detail, u"no keyring here"_s);
}

TEST(KeyringJobs, ACancelledJobEndsAtOnceAndItsLateAnswerIsDropped)
{
    FakeKeyring keyring;
    keyring.entries.insert(u"admin@cam"_s, u"s3cr3t"_s);
    keyring.holdAnswers = true;
    KeyringJob* job = keyring.read(u"admin@cam"_s);
    int finishedCount = 0;
    KeyringAnswer answer;
    QObject::connect(job, &KeyringJob::finished, &keyring, [&](const KeyringAnswer& a) {
        answer = a;
        ++finishedCount;
    });
    ASSERT_TRUE(waitUntil([&] { return keyring.pending() == 1; }));

    job->cancel();
    EXPECT_EQ(finishedCount, 1);
    EXPECT_FALSE(answer.ok());
    EXPECT_FALSE(answer.error.detail.isEmpty());
    EXPECT_EQ(answer.error.kind, Error::Kind::KeyringSilent);
    // The job is gone before the keyring answers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(keyring.findChildren<KeyringJob*>().isEmpty());
    keyring.release();
    EXPECT_EQ(finishedCount, 1);
}

// Without a session bus (a server, a container, cron without a desktop) the desktop's keyring says
// so instead of hanging or falling back to a plain-text file.
TEST(DesktopKeyring, WithoutASessionBusEveryJobFailsAndSaysWhy)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/camsd-test-bus");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    DesktopKeyring keyring;
    for (KeyringJob* job :
         {keyring.write(u"admin@127.0.0.1"_s, u"s3cr3t"_s), keyring.read(u"admin@127.0.0.1"_s)}) {
        const KeyringAnswer answer = finish(job);
        EXPECT_FALSE(answer.ok());
        EXPECT_FALSE(answer.error.detail.isEmpty());
        // Said in the window's words: there is no keyring.
        EXPECT_EQ(answer.error.kind, Error::Kind::NoKeyring) << answer.error.detail.toStdString();
    }
}

// Runs only in the private session that tests/settings/realkeyring_test.sh starts with a Secret
// Service of its own: never against the keyring of the desktop the tests run on.
TEST(DesktopKeyring, APrivateSecretServiceKeepsReturnsAndRemovesThePassword)
{
    if (qEnvironmentVariable("CAMSD_PRIVATE_KEYRING") != u"1") {
        GTEST_SKIP() << "only in the private session of realkeyring_test.sh";
    }
    DesktopKeyring keyring;
    const QString name = keyringEntry(u"admin"_s, u"127.0.0.1:8080"_s);
    const KeyringAnswer written = finish(keyring.write(name, u"p@ss wörd"_s));
    ASSERT_TRUE(written.ok()) << written.error.detail.toStdString();
    const KeyringAnswer read = finish(keyring.read(name));
    ASSERT_TRUE(read.ok()) << read.error.detail.toStdString();
    EXPECT_EQ(read.password, u"p@ss wörd"_s);
    EXPECT_EQ(finish(keyring.read(keyringEntry(u"viewer"_s, u"127.0.0.1:8080"_s))).error.kind,
              Error::Kind::NoStoredPassword);

    EXPECT_TRUE(finish(keyring.remove(name)).ok());
    EXPECT_EQ(finish(keyring.read(name)).error.kind, Error::Kind::NoStoredPassword);
}
