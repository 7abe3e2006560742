/*
 * Exercises the IP_Cam settings file through readSettings and writeSettings. It covers defaults
 * for a missing file, how Clear and the switches are parsed and reported, and key casing and line
 * endings. It also covers how a write keeps the rest of the file, leaves it readable by its owner
 * only and leaves no half-written file. SettingsFileTest gives each test a fresh temporary folder
 * holding camsd.ini, and FileSizeLimit makes writes fail part way as on a full disk. The last
 * tests cover the keyring flag, the combined read result and the two rules for a stored day count.
 */
#include "settings/settings.h"

#include "settings/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Ends in a slash because readSettings gets this as the default folder, and the tests compare
    // it verbatim with Settings::directory.
    QString folder() const { return m_dir.path() + u'/'; }
    QString path() const { return folder() + u"camsd.ini"_s; }

    void writeText(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray fileBytes() const
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Fails the test on any read error, so only cases meant to read cleanly use it.
    Settings read() const
    {
        const SettingsRead r = readSettings(path(), folder());
        EXPECT_FALSE(r.error.failed());
        return r.values;
    }

    QTemporaryDir m_dir;
};

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a failed stat still yields a defined mode of 0 after the failed
    // expectation.
    struct stat st
    {
    };
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits,
    // so a plain 0600 file compares equal.
    return st.st_mode & 07777;
}

// The password holds '=', ';' and a non-ASCII letter to show that values are written raw in UTF-8
// and read back unchanged.
Settings sample(const QString& directory)
{
    Settings s;
    s.password = u"p=ss; wörd"_s;
    s.url = u"http://127.0.0.1:8080"_s;
    s.userName = u"viewer"_s;
    s.directory = directory;
    s.lastDay = true;
    s.autoClose = false;
    s.autoClear = true;
    s.clearDays = 7;
    s.aviJpg = true;
    return s;
}

// Limits the size of any file this process writes, so that a write fails part way as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Ignoring SIGXFSZ turns an over-limit write into a failed write call instead of a process
        // killed by the signal.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit changes; the hard limit stays as it was.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(Settings, DaysAreClampedToTheRangeOfTheField)
{
    // The field's range is 1 to 365: -3 and 0 become 1, and 1000 becomes 365.
    const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {5, 5}, {365, 365}, {1000, 365}};
    for (const auto& [days, expected] : cases) {
        EXPECT_EQ(clampDays(days), expected) << days;
    }
}

TEST_F(SettingsFileTest, AMissingFileReadsAsAllDefaults)
{
    const SettingsRead r = readSettings(path(), folder());
    ASSERT_FALSE(r.error.failed());
    const Settings& s = r.values;

    EXPECT_EQ(s.password, u"1234"_s);
    // No address the user did not give: the built-in one is only a suggestion.
    EXPECT_EQ(s.url, QString());
    EXPECT_EQ(suggestedAddress(), u"192.168.0.100"_s);
    EXPECT_EQ(s.userName, u"admin"_s);
    EXPECT_EQ(s.directory, folder());
    EXPECT_FALSE(s.lastDay);
    EXPECT_FALSE(s.autoClose);
    EXPECT_FALSE(s.autoClear);
    EXPECT_EQ(s.clearDays, 5);
    EXPECT_FALSE(s.aviJpg);
    EXPECT_EQ(s, defaultSettings(folder()));
    // Reading a missing file must not create it.
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SettingsFileTest, ClearIsReadThroughTheIntegerConversion)
{
    // Accepted are decimals with an optional sign, hex after 0x, 0X or $, and quoted numbers, all
    // within 32 bits; any other text leaves the default 5. For example, $1F gives 31, while
    // 2147483648 is one past the largest int and -0x0A puts a sign before hex, so both give 5.
    const std::pair<const char*, int> cases[] = {
        {"0", 0}, // as read: the field clamps it
        {"1000", 1000},
        {"-3", -3},
        {"+7", 7},
        {"0x0A", 10},
        {"0X0a", 10},
        {"$1F", 31},
        {"\"12\"", 12},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"abc", 5},
        {"yes", 5},
        {"", 5},
        {"12abc", 5},
        {"1 0", 5},
        {"$", 5},
        {"0x", 5},
        {"$G1", 5},
        {"-0x0A", 5},
        {"2147483648", 5},
        {"$100000000", 5},
        {"99999999999999999999", 5},
    };
    for (const auto& [text, expected] : cases) {
        writeText(QByteArray("[IP_Cam]\nClear=") + text + "\n");
        // Values outside 1 to 365, such as 0, 1000 and -3, arrive unclamped here; clampDays or
        // clearDays decides later.
        EXPECT_EQ(read().clearDays, expected) << text;
    }
}

// As people write a switch, in any case, or a whole number as the file always held; anything
// else keeps the default and is named with its key.
TEST_F(SettingsFileTest, ASwitchReadsTheWordsAndNumbersPeopleWrite)
{
    struct Case
    {
        std::optional<QByteArray> text;
        bool ticked;
        bool wrong = false;
    };
    // Any whole number other than 0 ticks the switch, 2, -1 and 0x1 included. An empty value or a
    // missing key is false without a complaint, while 1.0, y and true! are false and named in
    // wrong.
    const Case cases[] = {
        {"1", true},          {"true", true},        {"TRUE", true},
        {"Yes", true},        {"on", true},          {"2", true},
        {"-1", true},         {"0x1", true},         {"0", false},
        {"false", false},     {"No", false},         {"OFF", false},
        {"", false},          {std::nullopt, false}, {"maybe", false, true},
        {"1.0", false, true}, {"y", false, true},    {"true!", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text->constData() : "(missing)");
        writeText(c.text ? "[IP_Cam]\nLast_Day=" + *c.text + "\n" : QByteArray("[IP_Cam]\n"));
        const SettingsRead r = readSettings(path(), folder());
        ASSERT_FALSE(r.error.failed());
        const Settings& s = r.values;
        const QStringList& wrong = r.wrong;
        EXPECT_EQ(s.lastDay, c.ticked);
        // The message repeats the raw text, empty for a missing key, though it is expected only
        // when c.wrong is set.
        const QStringList expected{
            u"\"Last_Day\" in the settings is \"%1\": it wants true or false (or yes/no, on/off, 1/0)"_s.arg(
                QString::fromUtf8(c.text.value_or(QByteArray())))};
        EXPECT_EQ(wrong, c.wrong ? expected : QStringList());
    }
    // Each switch is read so, and one that is wrong keeps its own default only.
    writeText("[IP_Cam]\nAuto_Close=yes\nAuto_Clear=On\nAVIJPG=true\nKeyring=nope\nLast_Day=no\n");
    const SettingsRead r = readSettings(path(), folder());
    ASSERT_FALSE(r.error.failed());
    const Settings& s = r.values;
    const QStringList& wrong = r.wrong;
    EXPECT_TRUE(s.autoClose);
    EXPECT_TRUE(s.autoClear);
    EXPECT_TRUE(s.aviJpg);
    EXPECT_FALSE(s.keyring);
    EXPECT_FALSE(s.lastDay);
    ASSERT_EQ(wrong.size(), 1);
    EXPECT_TRUE(wrong[0].startsWith(u"\"Keyring\" in the settings is \"nope\""_s)) << wrong[0].toStdString();
}

TEST_F(SettingsFileTest, EveryKeyFeedsItsFieldWhateverTheCasingAndLineEnds)
{
    // The URL in [Other] must be ignored, and [ip_cam] matches IP_Cam. The quotes around the
    // password are removed while its inner blanks stay, and clear=$0C is hex for 12.
    writeText("[Other]\r\nURL=not this one\r\n\r\n"
              "[ip_cam]\r\n"
              "version = \"  secret \"\r\n"
              "url='cam.local:8080'\r\n"
              "USERNAME=\r\n"
              "Directory=/srv/cam/\r\n"
              "last_day=1\r\n"
              "Auto_Close=2\r\n"
              "AUTO_CLEAR=0x1\r\n"
              "clear=$0C\r\n"
              "avijpg=1\r\n"
              "cacert=/etc/camsd/cam.pem\r\n"
              "PINNEDKEY=sha256//AAAA\r\n");
    Settings expected;
    expected.password = u"  secret "_s;
    expected.url = u"cam.local:8080"_s;
    expected.userName = u""_s; // present but empty: not the default "admin"
    expected.directory = u"/srv/cam/"_s;
    expected.lastDay = true;
    expected.autoClose = true;
    expected.autoClear = true;
    expected.clearDays = 12;
    expected.aviJpg = true;
    expected.caCert = u"/etc/camsd/cam.pem"_s;
    expected.pinnedKey = u"sha256//AAAA"_s;

    EXPECT_EQ(read(), expected);
}

TEST_F(SettingsFileTest, WithoutAUrlLineTheAddressIsEmptyWhateverTheLineEnds)
{
    // A lone CR once made every key one line, lost them all and gave the built-in address.
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        for (const bool lastEnd : {true, false}) {
            const QByteArray body = "[IP_Cam]" + end + "UserName=viewer" + end + "Last_Day=1";
            writeText(lastEnd ? body + end : body);
            SCOPED_TRACE(body.toPercentEncoding().toStdString());
            const Settings s = read();
            EXPECT_EQ(s.url, QString());
            EXPECT_EQ(s.userName, u"viewer"_s);
            EXPECT_TRUE(s.lastDay);
        }
    }
}

TEST_F(SettingsFileTest, TheTrustInACameraIsWrittenOnlyOnceGivenAndKeptWhenCleared)
{
    Settings s = sample(u"/srv/cam/"_s);
    ASSERT_TRUE(writeSettings(path(), s));
    // Neither trust key is written while both are empty and the file never had them.
    EXPECT_FALSE(fileBytes().contains("CACert"));
    EXPECT_FALSE(fileBytes().contains("PinnedKey"));

    s.caCert = u"/home/u/cam.pem"_s;
    s.pinnedKey = u"sha256//n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg="_s;
    ASSERT_TRUE(writeSettings(path(), s));
    EXPECT_EQ(read(), s);

    // Cleared, the keys stay as empty values: the file says the trust was taken back.
    s.pinnedKey.clear();
    ASSERT_TRUE(writeSettings(path(), s));
    EXPECT_TRUE(fileBytes().contains("PinnedKey=\n"));
    EXPECT_EQ(read(), s);
}

TEST_F(SettingsFileTest, ALongTextValueIsCutTo2047Characters)
{
    // The directory is cut after 2047 characters: the slash plus 2046 letters.
    writeText("[IP_Cam]\nDirectory=/" + QByteArray(3000, 'd') + "\n");

    EXPECT_EQ(read().directory, u'/' + QString(2046, u'd'));
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadKeepsWhatCameBefore)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"camsd.ini"_s));
    Settings s = sample(u"/before/"_s);
    const SettingsRead r = readSettings(path(), folder());
    // Values are taken only from a read that did not fail, so the earlier settings survive a
    // failed read.
    if (!r.error.failed()) {
        s = r.values;
    }

    EXPECT_TRUE(r.error.failed());
    EXPECT_EQ(s, sample(u"/before/"_s));
}

TEST_F(SettingsFileTest, AFileOver64KiBIsNotRead)
{
    // A comment line of 64 KiB pushes the file past the limit, so URL=elsewhere is never applied
    // even though it comes first.
    writeText("[IP_Cam]\nURL=elsewhere\n;" + QByteArray(64 * 1024, 'x') + "\n");
    Settings s = sample(u"/before/"_s);
    const SettingsRead r = readSettings(path(), folder());
    if (!r.error.failed()) {
        s = r.values;
    }
    EXPECT_TRUE(r.error.failed());
    EXPECT_EQ(s, sample(u"/before/"_s));
}

TEST_F(SettingsFileTest, AFreshFileHoldsTheNineKeysInWriteOrder)
{
    ASSERT_TRUE(writeSettings(path(), sample(u"/srv/cam/"_s)));

    // The nine keys appear in the order writeSettings emits them. Keyring, CACert and PinnedKey
    // are absent because the sample does not use them.
    EXPECT_EQ(fileBytes(), QByteArray("[IP_Cam]\n"
                                      "URL=http://127.0.0.1:8080\n"
                                      "UserName=viewer\n"
                                      "Version=p=ss; w\xC3\xB6rd\n"
                                      "Directory=/srv/cam/\n"
                                      "Last_Day=1\n"
                                      "Auto_Close=0\n"
                                      "Auto_Clear=1\n"
                                      "Clear=7\n"
                                      "AVIJPG=1\n"));
    EXPECT_EQ(read(), sample(u"/srv/cam/"_s));
}

TEST_F(SettingsFileTest, AWriteKeepsOtherSectionsKeysAndCommentsInTheirPlaces)
{
    writeText("; camsd settings\r\n"
              "[Window]\r\n"
              "Width=800\r\n"
              "\r\n"
              "[ip_cam]\r\n"
              "clear=3\r\n"
              "Theme=dark\r\n"
              "url=old\r\n"
              "; kept comment\r\n"
              "\r\n"
              "[Later]\r\n"
              "Clear=99\r\n");
    ASSERT_TRUE(writeSettings(path(), sample(u"/srv/cam/"_s)));

    // Keys already present, clear and url, keep their spelling and place. The missing keys follow
    // the section's last entry, ahead of its trailing comment and blank line. CR LF becomes LF,
    // and Clear=99 in [Later] stays.
    EXPECT_EQ(fileBytes(), QByteArray("; camsd settings\n"
                                      "[Window]\n"
                                      "Width=800\n"
                                      "\n"
                                      "[ip_cam]\n"
                                      "clear=7\n"
                                      "Theme=dark\n"
                                      "url=http://127.0.0.1:8080\n"
                                      "UserName=viewer\n"
                                      "Version=p=ss; w\xC3\xB6rd\n"
                                      "Directory=/srv/cam/\n"
                                      "Last_Day=1\n"
                                      "Auto_Close=0\n"
                                      "Auto_Clear=1\n"
                                      "AVIJPG=1\n"
                                      "; kept comment\n"
                                      "\n"
                                      "[Later]\n"
                                      "Clear=99\n"));
}

TEST_F(SettingsFileTest, AWrittenFileIsReadableByItsOwnerOnly)
{
    // Fresh, and replacing a file that others could read.
    for (const bool existing : {false, true}) {
        QFile::remove(path());
        if (existing) {
            writeText("[IP_Cam]\nVersion=old\n");
            // Group and others may read the old file, so the check shows the replacement does not
            // take over those bits.
            ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        ASSERT_TRUE(writeSettings(path(), sample(folder())));
        EXPECT_EQ(modeOf(path()), mode_t{0600}) << existing;
        // No temporary copy remains beside the file after a successful write.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"camsd.ini"_s});
    }
}

TEST_F(SettingsFileTest, AWriteIntoAFolderThatCannotBeMadeFailsWithoutAFile)
{
    // camsd.ini is a regular file, so a path below it names a folder that cannot be created.
    writeText("not a folder");
    const QString below = path() + u"/camsd.ini"_s;

    EXPECT_FALSE(writeSettings(below, sample(folder())));
    EXPECT_FALSE(QFile::exists(below));
    EXPECT_EQ(fileBytes(), QByteArray("not a folder"));
}

TEST_F(SettingsFileTest, AWriteThatFailsPartWayLeavesTheOldFileIntact)
{
    const QByteArray old = "[IP_Cam]\nURL=old\nVersion=kept\n";
    writeText(old);
    bool written = true;
    {
        // Sixteen bytes is less than the new content, so the write stops part way; the block ends
        // the limit before the checks read anything.
        const FileSizeLimit limit(16);
        written = writeSettings(path(), sample(folder()));
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(fileBytes(), old);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"camsd.ini"_s});
}

TEST_F(SettingsFileTest, AnExistingFileThatCannotBeReadIsNotReplaced)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"camsd.ini"_s));

    EXPECT_FALSE(writeSettings(path(), sample(folder())));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(SettingsFileTest, AWriteClearsCopiesThatAKilledWriteLeftBehind)
{
    // These stale copies are camsd.ini followed by a dot and six characters, and only they are
    // expected to go. A three- or seven-character suffix and another base name must survive.
    const QStringList stale = {u"camsd.ini.Ab12Cd"_s, u"camsd.ini.q9Z0xy"_s};
    const QStringList others = {u"camsd.ini.bak"_s, u"camsd.ini.1234567"_s, u"other.ini.Ab12Cd"_s};
    for (const QString& name : stale + others) {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Version=secret\n");
    }
    ASSERT_TRUE(writeSettings(path(), defaultSettings(folder())));
    for (const QString& name : stale) {
        EXPECT_FALSE(QFile::exists(folder() + name)) << name.toStdString();
    }
    for (const QString& name : others) {
        EXPECT_TRUE(QFile::exists(folder() + name)) << name.toStdString();
    }
}

// "Keyring" says the desktop's keyring holds the password: an earlier version's file has no such
// key and keeps its password and defaults; a file that leaves the password to the keyring does not
// get the default one in its place.
TEST_F(SettingsFileTest, ThePasswordComesFromVersionUnlessTheKeyringHoldsIt)
{
    struct Case
    {
        const char* name;
        QByteArray keys;
        QString password;
        bool keyring;
    };
    // Keyring=1 with an empty or missing Version gives an empty password, not the default 1234. A
    // non-empty Version is still read whatever Keyring says.
    const Case cases[] = {
        {"an earlier version's file", "Version=s3cr3t\n", u"s3cr3t"_s, false},
        {"an earlier version's file without a password", "URL=cam\n", u"1234"_s, false},
        {"left to the keyring", "Version=\nKeyring=1\n", u""_s, true},
        {"left to the keyring, without Version", "Keyring=1\n", u""_s, true},
        {"not yet moved into the keyring", "Version=s3cr3t\nKeyring=1\n", u"s3cr3t"_s, true},
        {"taken back from the keyring", "Version=s3cr3t\nKeyring=0\n", u"s3cr3t"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText("[IP_Cam]\n" + c.keys);
        const Settings s = read();
        EXPECT_EQ(s.password, c.password);
        EXPECT_EQ(s.keyring, c.keyring);
    }
}

TEST_F(SettingsFileTest, KeyringIsWrittenOnlyOnceAFileHasUsedIt)
{
    Settings s = sample(u"/srv/cam/"_s);
    ASSERT_TRUE(writeSettings(path(), s));
    EXPECT_FALSE(fileBytes().contains("Keyring"));

    s.password.clear();
    s.keyring = true;
    ASSERT_TRUE(writeSettings(path(), s));
    // Once the keyring is used, Keyring is appended after AVIJPG, and the password's key stays as
    // an empty Version.
    EXPECT_TRUE(fileBytes().endsWith("AVIJPG=1\nKeyring=1\n"));
    EXPECT_TRUE(fileBytes().contains("\nVersion=\n"));
    EXPECT_EQ(read(), s);

    s = sample(u"/srv/cam/"_s);
    ASSERT_TRUE(writeSettings(path(), s));
    // Switching back writes Keyring=0 rather than removing the key.
    EXPECT_TRUE(fileBytes().endsWith("AVIJPG=1\nKeyring=0\n"));
    EXPECT_EQ(read(), s);
}

// One read gives the values, why the file gave none, the switches it could not read and whether it
// is a settings file at all, whatever the form of the file.
TEST_F(SettingsFileTest, OneReadSaysWhatTheFileGaveAndWhy)
{
    using Kind = Error::Kind;
    struct Case
    {
        const char* what;
        std::optional<QByteArray> bytes; // none: no file; "/": a folder in its place
        Kind error;
        QString url;
        QStringList wrong;
        QString notSettings;
        std::optional<QString> clearText;
    };
    const QString bad = u"\"Auto_Close\" in the settings is \"perhaps\": it wants true or false (or yes/no, "
                        u"on/off, 1/0)"_s;
    // A missing or empty file is no error but is reported as not a settings file, and a folder is
    // SettingsUnreadable. A NUL byte marks the file as not text, while its values, url included,
    // are still read.
    const Case cases[] = {
        {"no file", std::nullopt, Kind::None, {}, {}, u"it has no [IP_Cam] section"_s, std::nullopt},
        {"a folder", QByteArray("/"), Kind::SettingsUnreadable, {}, {}, {}, std::nullopt},
        {"LF", QByteArray("[IP_Cam]\nURL=cam\nClear=7\n"), Kind::None, u"cam"_s, {}, {}, u"7"_s},
        {"CRLF", QByteArray("[IP_Cam]\r\nURL=cam\r\nClear=7\r\n"), Kind::None, u"cam"_s, {}, {}, u"7"_s},
        {"CR only", QByteArray("[IP_Cam]\rURL=cam\rClear=7"), Kind::None, u"cam"_s, {}, {}, u"7"_s},
        {"empty", QByteArray(), Kind::None, {}, {}, u"it has no [IP_Cam] section"_s, std::nullopt},
        {"a bad switch",
         QByteArray("[IP_Cam]\r\nURL=cam\r\nAuto_Close=perhaps\r\n"),
         Kind::None,
         u"cam"_s,
         {bad},
         {},
         std::nullopt},
        {"not text",
         QByteArray("[IP_Cam]\nURL=cam\n") + '\0' + "\n",
         Kind::None,
         u"cam"_s,
         {},
         u"it is not text"_s,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        // Both a file and a folder left by the previous case are removed before the next one is
        // set up.
        QDir(m_dir.path()).rmdir(u"camsd.ini"_s);
        if (c.bytes == QByteArray("/")) {
            ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"camsd.ini"_s));
        } else if (c.bytes) {
            writeText(*c.bytes);
        }
        const SettingsRead r = readSettings(path(), folder());
        EXPECT_EQ(r.error.kind, c.error);
        // Detail text is present exactly when an error kind is set.
        EXPECT_EQ(r.error.detail.isEmpty(), c.error == Kind::None) << r.error.detail.toStdString();
        EXPECT_EQ(r.values.url, c.url);
        // The directory falls back to the given folder in every case, failures included.
        EXPECT_EQ(r.values.directory, folder());
        EXPECT_EQ(r.wrong, c.wrong);
        EXPECT_EQ(r.notSettings, c.notSettings);
        // clearText holds the raw Clear value only when the key is present.
        EXPECT_EQ(r.clearText, c.clearText);
    }
}

// The window clamps a "Clear" it cannot use into its field's range; camsd-cli refuses it.
TEST_F(SettingsFileTest, TheClearRuleDecidesWhatAStoredDayCountGives)
{
    struct Case
    {
        std::optional<QByteArray> stored;
        int clamped;
        std::optional<int> refused;
    };
    // Clamp gives the default 5 for a missing or unparseable value and pulls other numbers into 1
    // to 365. Here Refuse gives a number only for a missing key (5) and for the decimals 7 and
    // 365. Every other value gives none, $0C included, though Clamp reads it as 12.
    const Case cases[] = {
        {std::nullopt, 5, 5},      {"7", 7, 7},
        {"365", 365, 365},         {"0", 1, std::nullopt},
        {"-5", 1, std::nullopt},   {"366", 365, std::nullopt},
        {"30x", 5, std::nullopt},  {"", 5, std::nullopt},
        {"$0C", 12, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)").toStdString());
        writeText(c.stored ? "[IP_Cam]\nClear=" + *c.stored + "\n" : QByteArray("[IP_Cam]\n"));
        const SettingsRead r = readSettings(path(), folder());
        EXPECT_EQ(clearDays(r, ClearRule::Clamp), c.clamped);
        EXPECT_EQ(clearDays(r, ClearRule::Refuse), c.refused);
    }
}
