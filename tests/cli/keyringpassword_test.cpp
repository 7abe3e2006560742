// camsd-cli with settings that leave the password to the desktop's keyring: read from it (a fake
// keyring here) for the camera on 127.0.0.1, and a clear refusal when it cannot give one.
#include "cli/config.h"
#include "cli/invocation.h"
#include "cli/keyringpassword.h"
#include "cli/run.h"
#include "settings/keyring.h"
#include "support/card.h"
#include "support/cli.h"
#include "support/eventloop.h"
#include "support/fakecam.h"
#include "support/files.h"
#include "support/jobs.h"
#include "support/keyring.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace camsd {
namespace {

const QString Day = u"20250611"_s;

// A keyring the run makes on its own thread, from what the test put in; counts how often it is made.
struct KeyringSetup
{
    QMap<QString, QString> entries;
    QStringList locked;
    QString unavailable;
    std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);

    cli::KeyringMaker maker() const
    {
        return [entries = entries, locked = locked, unavailable = unavailable, made = made] {
            ++*made;
            auto keyring = std::make_unique<FakeKeyring>();
            keyring->entries = entries;
            keyring->locked = locked;
            keyring->unavailable = unavailable;
            return std::unique_ptr<Keyring>(std::move(keyring));
        };
    }
};

class KeyringPasswordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(QDir().mkpath(downloads()));
        card.addDay(Day, {100, 200});
    }

    QString downloads() const { return work.filePath(u"dl"_s); }

    // Settings as the window writes them once the keyring holds the password.
    QString settings(const QString& address, const QByteArray& passwordLines = "Version=\nKeyring=1\n")
    {
        return writeCameraSettings(
            work.filePath(u"camsd.ini"_s),
            {.address = address, .directory = downloads(), .passwordLines = passwordLines, .lineEnd = "\n"});
    }

    // With the keyring the test set up; none: the desktop's.
    CliRun run(const QStringList& args, const std::optional<KeyringSetup>& keyring)
    {
        cli::RunSetup setup = quickSetup(QDate(2025, 6, 12));
        if (keyring) {
            setup.keyring = keyring->maker();
        }
        return runCli(args, setup);
    }

    QTemporaryDir work;
    TestCard card;
};

TEST_F(KeyringPasswordTest, TheKeyringsPasswordLogsIntoTheCamera)
{
    FakeCam cam(card.root());
    KeyringSetup keyring;
    keyring.entries.insert(keyringEntry(u"admin"_s, cam.address()), u"admin"_s);
    // Another camera's password under its own name is not taken for this one.
    keyring.entries.insert(keyringEntry(u"admin"_s, u"127.0.0.2"_s), u"wrong"_s);

    const CliRun r = run({u"--settings"_s, settings(cam.address()), u"save"_s, Day}, keyring);

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(downloads() + u'/' + Day).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(*keyring.made, 1);
}

// The keyring is asked only where the settings leave the password to it and a camera is asked.
TEST_F(KeyringPasswordTest, APasswordFileOrOneInTheSettingsGoesFirst)
{
    FakeCam cam(card.root());
    const QString passwordFile = work.filePath(u"password"_s);
    writeFile(passwordFile, "admin\n");
    struct Case
    {
        const char* name;
        QByteArray passwordLines;
        QStringList args;
        int exitCode = 0;
    };
    const QString output = work.filePath(u"out.mkv"_s);
    const Case cases[] = {
        {"a password file", "Version=\nKeyring=1\n", {u"--password-file"_s, passwordFile, u"list"_s, Day}},
        // Written while the keyring could not take it: the newer one.
        {"a password the file still holds", "Version=admin\nKeyring=1\n", {u"list"_s, Day}},
        {"an earlier version's file", "Version=admin\n", {u"list"_s, Day}},
        {"a clear, which asks no camera", "Version=\nKeyring=1\n", {u"clear"_s, u"--dry-run"_s}},
        {"a clear", "Version=\nKeyring=1\n", {u"clear"_s}},
        {"a verify", "Version=\nKeyring=1\n", {u"verify"_s}},
        // Nothing saved to join: its own failure, not the keyring's.
        {"an export of what is saved",
         "Version=\nKeyring=1\n",
         {u"export"_s, u"--saved-only"_s, u"--from"_s, u"2025-06-11 08:00"_s, u"--to"_s,
          u"2025-06-11 09:00"_s, u"-o"_s, output},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyringSetup keyring;
        keyring.unavailable = u"no session bus"_s;
        const CliRun r =
            run(QStringList{u"--settings"_s, settings(cam.address(), c.passwordLines)} + c.args, keyring);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u"the desktop's keyring"_s)) << r.err.toStdString();
        EXPECT_EQ(*keyring.made, 0);
    }
}

TEST_F(KeyringPasswordTest, AKeyringThatCannotGiveThePasswordIsAClearUsageError)
{
    FakeCam cam(card.root());
    struct Case
    {
        const char* name;
        QString unavailable;
        QString said;
        bool locked = false;
    };
    const Case cases[] = {
        {"no keyring", u"Cannot autolaunch D-Bus without X11 $DISPLAY"_s,
         u"cannot be read (Cannot autolaunch D-Bus without X11 $DISPLAY)"_s},
        {"no entry", {}, u"the keyring holds none under that name"_s},
        {"a locked entry", {}, u"but the keyring is locked: unlock it"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyringSetup keyring;
        keyring.unavailable = c.unavailable;
        if (c.locked) {
            keyring.locked.append(keyringEntry(u"admin"_s, cam.address()));
        }
        // The password of another user of the camera is not this one's.
        keyring.entries.insert(keyringEntry(u"viewer"_s, cam.address()), u"admin"_s);
        const CliRun r = run({u"--settings"_s, settings(cam.address()), u"list"_s, Day}, keyring);

        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(u"the settings say the desktop's keyring holds the password of admin@"_s +
                                   cam.address()))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"--password-file"_s)) << r.err.toStdString();
        EXPECT_TRUE(cam.requests().isEmpty()) << "the camera was asked without a password";
    }
}

// Runs only in the private session that tests/settings/realkeyring_test.sh starts with a Secret
// Service of its own: never against the keyring of the desktop the tests run on.
TEST_F(KeyringPasswordTest, APrivateSecretServiceGivesTheProgramItsPassword)
{
    if (qEnvironmentVariable("CAMSD_PRIVATE_KEYRING") != u"1") {
        GTEST_SKIP() << "only in the private session of realkeyring_test.sh";
    }
    FakeCam cam(card.root());
    DesktopKeyring keyring;
    const QString name = keyringEntry(u"admin"_s, cam.address());
    const KeyringAnswer written = finish(keyring.write(name, u"admin"_s));
    ASSERT_TRUE(written.ok()) << written.error.detail.toStdString();
    const QString ini = settings(cam.address());

    const CliRun inProcess = run({u"--settings"_s, ini, u"list"_s, Day}, std::nullopt);
    EXPECT_EQ(inProcess.exitCode, 0) << inProcess.err.toStdString();
    QProcess program;
    program.start(QStringLiteral(CAMSD_CLI), {u"--settings"_s, ini, u"save"_s, Day});
    ASSERT_TRUE(program.waitForFinished(120000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(downloads() + u'/' + Day).entryList(QDir::Files).size(), 2);

    EXPECT_TRUE(finish(keyring.remove(name)).ok());
    const CliRun removed = run({u"--settings"_s, ini, u"list"_s, Day}, std::nullopt);
    EXPECT_EQ(removed.exitCode, 2);
    EXPECT_TRUE(removed.err.contains(u"holds none under that name"_s)) << removed.err.toStdString();
}

// A locked keyring is said to be locked, not to hold nothing: locked through the Secret Service's
// own call, with nobody there to unlock it. The last private test: the keyring stays locked.
TEST_F(KeyringPasswordTest, APrivateSecretServiceThatIsLockedIsSaidToBeLocked)
{
    if (qEnvironmentVariable("CAMSD_PRIVATE_KEYRING") != u"1") {
        GTEST_SKIP() << "only in the private session of realkeyring_test.sh";
    }
    FakeCam cam(card.root());
    DesktopKeyring keyring;
    const KeyringAnswer written = finish(keyring.write(keyringEntry(u"admin"_s, cam.address()), u"admin"_s));
    ASSERT_TRUE(written.ok()) << written.error.detail.toStdString();
    QProcess lock;
    lock.start(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s,
                                u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service.Lock"_s,
                                u"array:objpath:/org/freedesktop/secrets/aliases/default"_s});
    ASSERT_TRUE(lock.waitForFinished(120000));
    ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();

    const CliRun r = run({u"--settings"_s, settings(cam.address()), u"list"_s, Day}, std::nullopt);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u"but the keyring is locked: unlock it"_s)) << r.err.toStdString();
    EXPECT_TRUE(cam.requests().isEmpty());
}

// A locked keyring may wait for a user who is not there: the command gives up instead.
TEST(KeyringPassword, AKeyringThatDoesNotAnswerIsGivenUpOn)
{
    cli::Config config;
    config.keyringEntry = u"admin@127.0.0.1"_s;
    const cli::KeyringMaker maker = [] {
        auto keyring = std::make_unique<FakeKeyring>();
        keyring->entries.insert(u"admin@127.0.0.1"_s, u"late"_s);
        keyring->holdAnswers = true;
        return std::unique_ptr<Keyring>(std::move(keyring));
    };
    try {
        cli::takeKeyringPassword(config, maker, std::chrono::milliseconds(50));
        ADD_FAILURE() << "no failure";
    } catch (const cli::Failure& f) {
        EXPECT_EQ(f.status(), cli::ExitUsage);
        EXPECT_TRUE(QString::fromStdString(f.what()).contains(u"gave no answer within"_s)) << f.what();
    }
    EXPECT_TRUE(config.profile.password.isEmpty());
}

// Cameras run at once on threads of their own; the keyring is asked on the main thread all the same,
// where the keyring library keeps its one queue of jobs.
TEST(KeyringPassword, ACameraOnAThreadOfItsOwnHasThePasswordReadOnTheMainThread)
{
    std::atomic<QThread*> madeOn = nullptr;
    const cli::KeyringMaker maker = [&madeOn] {
        madeOn = QThread::currentThread();
        auto keyring = std::make_unique<FakeKeyring>();
        keyring->entries.insert(u"admin@127.0.0.1"_s, u"s3cr3t"_s);
        return std::unique_ptr<Keyring>(std::move(keyring));
    };
    cli::Config config;
    config.keyringEntry = u"admin@127.0.0.1"_s;
    std::unique_ptr<QThread> camera(QThread::create([&] { cli::takeKeyringPassword(config, maker); }));
    camera->start();
    ASSERT_TRUE(waitUntil([&] { return camera->isFinished(); }));
    EXPECT_EQ(config.profile.password, u"s3cr3t"_s);
    EXPECT_EQ(madeOn.load(), QThread::currentThread());
}

} // namespace
} // namespace camsd
