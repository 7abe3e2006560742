// The window's "Password in keyring" box on a fake keyring: the password moves into the keyring and
// out of camsd.ini, comes back from it at start and back into the file on an untick; where there is
// no keyring, nothing is lost and the window says why.
#include "app/fakes.h"

#include "settings/keyring.h"
#include "support/files.h"
#include "support/keyring.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace camsd;

namespace {

// Nothing listens there: no test reaches a camera.
const QByteArray Address = "127.0.0.1:9";
const QString Entry = keyringEntry(u"admin"_s, QString::fromLatin1(Address));

class KeyringBoxTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QString folder() const { return home.path() + u'/'; }
    QString ini() const { return folder() + u"camsd.ini"_s; }
    void settings(const QByteArray& keys)
    {
        fake::writeSettingsText(folder(), "[IP_Cam]\nURL=" + Address + "\nUserName=admin\n" + keys);
    }
    fake::Window open(const QMap<QString, QString>& entries = {}, const QString& unavailable = {})
    {
        fake::Window w = fake::openWindow(folder());
        // Before the window's first turn of the event loop, where its keyring jobs start.
        w.keyring->entries = entries;
        w.keyring->unavailable = unavailable;
        return w;
    }
    static QCheckBox* box(const fake::Window& w) { return &control<QCheckBox>(*w.form, "Keyring_CheckBox"); }
    bool fileHolds(const QByteArray& text) const { return readFile(ini()).contains(text); }
};

TEST_F(KeyringBoxTest, TickingMovesThePasswordIntoTheKeyringAndUntickingBackIntoTheFile)
{
    settings("Version=s3cr3t\n");
    QMap<QString, QString> held;
    {
        auto w = open();
        EXPECT_FALSE(box(w)->isChecked());
        box(w)->click();
        // Written at once, not only at close: the file no longer holds it.
        ASSERT_TRUE(waitUntil([&] { return fileHolds("Keyring=1\n"); }));
        EXPECT_EQ(w.keyring->entries, (QMap<QString, QString>{{Entry, u"s3cr3t"_s}}));
        EXPECT_FALSE(fileHolds("s3cr3t"));
        EXPECT_TRUE(fileHolds("Version=\n"));
        // A new password goes where the old one went.
        w.passwordField->setText(u"n3w"_s);
        Q_EMIT w.passwordField->editingFinished();
        ASSERT_TRUE(waitUntil([&] { return w.keyring->entries.value(Entry) == u"n3w"_s; }));
        w->close();
        EXPECT_FALSE(fileHolds("n3w"));
        EXPECT_TRUE(w->listNote().isEmpty()) << w->listNote().toStdString();
        held = w.keyring->entries;
    }

    auto w = open(held);
    EXPECT_TRUE(box(w)->isChecked());
    ASSERT_TRUE(waitUntil([&] { return w.passwordField->text() == u"n3w"_s; }));
    EXPECT_EQ(w->profile().password, u"n3w"_s);

    box(w)->click();
    // The file has it back before the keyring lets it go.
    EXPECT_TRUE(fileHolds("Version=n3w\n"));
    EXPECT_TRUE(fileHolds("Keyring=0\n"));
    ASSERT_TRUE(waitUntil([&] { return w.keyring->entries.isEmpty(); }));
    w->close();
    EXPECT_TRUE(fileHolds("Version=n3w\n"));
}

// A password emptied on purpose would otherwise come back from the keyring at the next start.
TEST_F(KeyringBoxTest, AnEmptiedPasswordIsTakenOutOfTheKeyring)
{
    settings("Version=\nKeyring=1\n");
    auto w = open({{Entry, u"s3cr3t"_s}});
    ASSERT_TRUE(waitUntil([&] { return w.passwordField->text() == u"s3cr3t"_s; }));
    w.passwordField->clear();
    Q_EMIT w.passwordField->editingFinished();
    ASSERT_TRUE(waitUntil([&] { return w.keyring->entries.isEmpty(); }));
    w->close();
    EXPECT_TRUE(fileHolds("Version=\n"));
}

// A server, a container, a session without D-Bus: the box says so and the file keeps the password.
TEST_F(KeyringBoxTest, WithoutAKeyringTheTickIsUndoneAndThePasswordStaysInTheFile)
{
    settings("Version=s3cr3t\n");
    auto w = open({}, u"org.freedesktop.DBus.Error.ServiceUnknown"_s);
    box(w)->click();
    ASSERT_TRUE(waitUntil([&] { return !box(w)->isChecked(); }));
    EXPECT_EQ(w->listNote(), u"The keyring cannot keep the password (no keyring is available): it stays in "
                             "the settings file."_s);
    // The service's own words, which the user's language has not, are for the log.
    EXPECT_TRUE(
        readFile(home.filePath(u"camsd.log"_s)).contains("org.freedesktop.DBus.Error.ServiceUnknown"));
    w->close();
    EXPECT_TRUE(fileHolds("Version=s3cr3t\n"));
    EXPECT_FALSE(fileHolds("Keyring=1"));
}

TEST_F(KeyringBoxTest, APasswordTheKeyringCannotGiveIsSaidAndNothingIsOverwritten)
{
    struct Case
    {
        const char* name;
        QMap<QString, QString> entries;
        QString unavailable;
        QString said;
    };
    const Case cases[] = {
        {"no keyring",
         {},
         u"no keyring service is available"_s,
         u"could not be read from the keyring: no keyring is available"_s},
        {"another camera's entry only",
         {{keyringEntry(u"admin"_s, u"127.0.0.2"_s), u"other"_s}},
         {},
         u"holds no password for "_s + Entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings("Version=\nKeyring=1\n");
        auto w = open(c.entries, c.unavailable);
        ASSERT_TRUE(waitUntil([&] { return !w->listNote().isEmpty(); }));
        EXPECT_TRUE(w->listNote().contains(c.said)) << w->listNote().toStdString();
        EXPECT_TRUE(w.passwordField->text().isEmpty());
        EXPECT_TRUE(box(w)->isChecked());
        w->close();
        // The keyring's password, when it comes back, is still the one the file leaves to it.
        EXPECT_TRUE(fileHolds("Version=\n"));
        EXPECT_TRUE(fileHolds("Keyring=1\n"));
        EXPECT_EQ(w.keyring->entries, c.entries);
    }
}

// A password the file still holds beside "Keyring=1" (the keyring could not take it before the
// window closed) is the newer one: moved into the keyring at start.
TEST_F(KeyringBoxTest, APasswordLeftInTheFileIsMovedAtStart)
{
    settings("Version=n3w\nKeyring=1\n");
    auto w = open({{Entry, u"old"_s}});
    EXPECT_EQ(w.passwordField->text(), u"n3w"_s);
    ASSERT_TRUE(waitUntil([&] { return w.keyring->entries.value(Entry) == u"n3w"_s; }));
    ASSERT_TRUE(waitUntil([&] { return fileHolds("Version=\n"); }));
    EXPECT_FALSE(fileHolds("n3w"));
}

// The auto-save at start must not log in with an empty password while the keyring answers.
TEST_F(KeyringBoxTest, TheAutoSaveWaitsForTheKeyringsAnswer)
{
    settings("Version=\nKeyring=1\nLast_Day=1\n");
    auto w = open({{Entry, u"s3cr3t"_s}});
    w.keyring->holdAnswers = true;
    ASSERT_TRUE(w.autoSaveTimer->isActive());
    // Its ticks come from the test from now on.
    w.autoSaveTimer->stop();
    ASSERT_TRUE(waitUntil([&] { return w.keyring->pending() == 1; }));

    w->onAutoSaveTimer();
    EXPECT_FALSE(w->autoSaveInProgress());

    w.keyring->release();
    ASSERT_TRUE(waitUntil([&] { return w.passwordField->text() == u"s3cr3t"_s; }));
    w->onAutoSaveTimer();
    EXPECT_TRUE(w->autoSaveInProgress());
    EXPECT_EQ(w->profile().password, u"s3cr3t"_s);
    EXPECT_TRUE(waitUntil([&] { return !w->autoSaveInProgress(); }));
}

// The keyring's refusals worded in the window's language, whatever words its service used.
TEST_F(KeyringBoxTest, TheKeyringsRefusalIsWordedFromItsCause)
{
    const std::pair<Error::Kind, QString> cases[] = {
        {Error::Kind::NoKeyring, u"no keyring is available"_s},
        {Error::Kind::KeyringLocked, u"the keyring is locked"_s},
        {Error::Kind::KeyringDenied, u"the keyring refused access"_s},
        {Error::Kind::KeyringSilent, u"the keyring did not answer"_s},
        {Error::Kind::KeyringFailed, u"the keyring failed (camsd.log tells why)"_s},
    };
    for (const auto& [failure, said] : cases) {
        settings("Version=s3cr3t\n");
        auto w = open();
        w.keyring->unavailable = u"org.freedesktop.Secret.Error.IsLocked: raw words"_s;
        w.keyring->unavailableAs = failure;
        box(w)->click();
        ASSERT_TRUE(waitUntil([&] { return !box(w)->isChecked(); }));
        EXPECT_TRUE(w->listNote().contains(said)) << w->listNote().toStdString();
        EXPECT_FALSE(w->listNote().contains(u"org.freedesktop"_s));
    }
}

// A keyring that hangs: the box says nothing for as long as it waits unless the note does.
TEST_F(KeyringBoxTest, AKeyringThatTakesLongIsSaidToBeAwaited)
{
    settings("Version=s3cr3t\n");
    auto w = open();
    w.keyring->holdAnswers = true;
    box(w)->click();
    ASSERT_TRUE(waitUntil([&] { return w.keyring->pending() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !w->listNote().isEmpty(); }));
    EXPECT_EQ(w->listNote(), u"Waiting for the keyring to answer…"_s);
    EXPECT_TRUE(box(w)->isChecked());
    w.keyring->release();
    ASSERT_TRUE(waitUntil([&] { return w.keyring->entries.value(Entry) == u"s3cr3t"_s; }));
    EXPECT_TRUE(w->listNote().isEmpty()) << "answered: the note goes";
}

} // namespace
