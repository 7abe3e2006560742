/*
 * Checks how the program picks its folders. An explicit folder wins and is created at once. A
 * folder beside the executable is used only when a settings file already lies there. Otherwise the
 * XDG base directories apply with their defaults, and a settings file in the old data-folder place
 * is moved over once. ScopedEnv and XdgHome give each test its own HOME and XDG variables and put
 * the earlier ones back when they go out of scope, and the default download folder is only
 * computed, never made.
 */
#include "settings/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace camsd;
using namespace Qt::StringLiterals;

namespace {

// Sets (or unsets, with nullopt) an environment variable for one test and restores it afterwards.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QString>& value) : m_name(name)
    {
        // The old value is kept only when the variable was set, so m_old stays nullopt otherwise
        // and the destructor unsets the variable instead of leaving an empty one.
        if (qEnvironmentVariableIsSet(name)) {
            m_old = qEnvironmentVariable(name);
        }
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    // Copies are forbidden because each copy would restore the variable in its own destructor, the
    // later one undoing what the test set in between.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<QString>& value)
    {
        if (value) {
            qputenv(m_name, value->toUtf8());
        } else {
            qunsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<QString> m_old;
};

// Lists every entry, hidden and system ones included, but not . and .., so an empty list shows
// that a lookup left nothing behind.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(ProgramFolder, AnOverrideWinsAndIsCreated)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Two levels below the temporary folder, so nothing exists there yet and the isDir check shows
    // that programFolders made the whole path.
    const QString home = tmp.path() + u"/home/camsd"_s;

    EXPECT_EQ(programFolders(home), ProgramFolders::portable(home));
    EXPECT_EQ(programFolders(home).config, home + u'/');
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_EQ(programFolders(home + u'/'), ProgramFolders::portable(home));
    EXPECT_EQ(settingsFilePath(programFolders(home).config), home + u"/camsd.ini"_s);
    // Everything together: the downloads too, when the settings name no folder.
    EXPECT_EQ(defaultDownloadFolder(programFolders(home)), home + u"/downloads/"_s);
    EXPECT_FALSE(QFileInfo::exists(home + u"/downloads"_s)) << "made on first use, not before";
}

// A home of its own with the XDG variables pointing into it, or unset.
struct XdgHome
{
    QTemporaryDir home;
    // Declared after home so the folder exists before HOME points at it; members are destroyed in
    // reverse order, so every variable is restored before the folder is removed.
    ScopedEnv homeEnv{"HOME", home.path()};
    ScopedEnv config, cache, state, data;

    // With set true the state variable is relative on purpose, and the table below expects
    // ~/.local/state in its place.
    explicit XdgHome(bool set)
        : config("XDG_CONFIG_HOME", set ? std::optional(home.path() + u"/cfg"_s) : std::nullopt),
          cache("XDG_CACHE_HOME", set ? std::optional(home.path() + u"/cch"_s) : std::nullopt),
          state("XDG_STATE_HOME", set ? std::optional(u"relative/state"_s) : std::nullopt),
          data("XDG_DATA_HOME", set ? std::optional(home.path() + u"/dat"_s) : std::nullopt)
    {
    }
    QString path(const QString& below) const { return home.path() + u'/' + below; }
};

TEST(ProgramFolder, BesideTheExecutableOnlyWhenASettingsFileLiesThere)
{
    const XdgHome xdg(true);
    QTemporaryDir exe;
    ASSERT_TRUE(exe.isValid());
    // A writable folder without settings is no portable folder: an installed program as root.
    const ProgramFolders installed = programFoldersFor(exe.path());
    // Expected under XDG_CONFIG_HOME, here home/cfg, because the executable's folder holds no
    // camsd.ini yet.
    EXPECT_EQ(installed.config, xdg.path(u"cfg/camsd/"_s));
    EXPECT_TRUE(entriesOf(exe.path()).isEmpty()) << entriesOf(exe.path()).join(u' ').toStdString();

    QFile ini(exe.filePath(u"camsd.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // An empty camsd.ini is enough: its existence, not its content, makes the executable's folder
    // the portable one.
    ini.close();
    EXPECT_EQ(programFoldersFor(exe.path()), ProgramFolders::portable(exe.path()));
    EXPECT_EQ(defaultDownloadFolder(programFoldersFor(exe.path())), exe.path() + u"/downloads/"_s);
}

TEST(ProgramFolder, OtherwiseTheXdgFoldersWithTheirDefaults)
{
    struct Case
    {
        const char* name;
        bool set;
        QString config, cache, state; // below the home folder
    };
    const Case cases[] = {
        // A relative value is invalid by the XDG rules: its default serves.
        {"set", true, u"cfg/camsd/"_s, u"cch/camsd/"_s, u".local/state/camsd/"_s},
        {"unset", false, u".config/camsd/"_s, u".cache/camsd/"_s, u".local/state/camsd/"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XdgHome xdg(c.set);
        // Both an install folder and an empty executable path must fall through to the XDG
        // folders.
        for (const QString& exeFolder : {u"/usr/bin"_s, QString()}) {
            const ProgramFolders f = programFoldersFor(exeFolder);
            EXPECT_EQ(f.config, xdg.path(c.config));
            EXPECT_EQ(f.cache, xdg.path(c.cache));
            EXPECT_EQ(f.state, xdg.path(c.state));
            EXPECT_TRUE(entriesOf(xdg.home.path()).isEmpty()) << "reading makes no folder";
        }
        // Only this call creates the folders; the loop before showed that resolving them makes
        // none.
        createProgramFolders(programFoldersFor(u"/usr/bin"_s));
        for (const QString& folder : {c.config, c.cache, c.state}) {
            EXPECT_TRUE(QFileInfo(xdg.path(folder)).isDir()) << folder.toStdString();
        }
    }
}

TEST(ProgramFolder, SettingsInTheOldPlaceAreTakenOverOnce)
{
    const XdgHome xdg(true);
    const QString old = xdg.path(u"dat/camsd/camsd.ini"_s);
    ASSERT_TRUE(QDir().mkpath(xdg.path(u"dat/camsd"_s)));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write(old, "[IP_Cam]\nPassword=old\n");

    // Resolving the folders performs the move, and the moved file is then read from the new config
    // folder.
    const QString moved = settingsFilePath(programFoldersFor(u"/usr/bin"_s).config);
    EXPECT_EQ(read(moved), "[IP_Cam]\nPassword=old\n");
    EXPECT_FALSE(QFileInfo::exists(old)) << "the password is not left in a second copy";

    // Once: settings in the new place are never replaced by an old file that turns up again.
    write(old, "[IP_Cam]\nPassword=older\n");
    // Called only for its effect: with settings already in the new place, the old file that turned
    // up again must be left where it is.
    programFoldersFor(u"/usr/bin"_s);
    EXPECT_EQ(read(moved), "[IP_Cam]\nPassword=old\n");
    EXPECT_TRUE(QFileInfo::exists(old));
}

TEST(DefaultDownloadFolder, IsTheUsersVideosFolderPlusCamsdAndMakesNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnv homeEnv("HOME", home.path());
    // user-dirs.dirs is looked up in this config folder, so pointing it into the temporary home
    // keeps the desktop's own file out of the test.
    const ScopedEnv config("XDG_CONFIG_HOME", home.path() + u"/.config"_s);
    const QString program = home.path() + u"/.local/share/camsd/"_s;

    // Without user-dirs.dirs: ~/Videos.
    EXPECT_EQ(defaultDownloadFolder(program), home.path() + u"/Videos/camsd/"_s);

    // The folder the desktop names, e.g. in another language.
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/.config"_s));
    QFile dirs(home.path() + u"/.config/user-dirs.dirs"_s);
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    dirs.close();
    EXPECT_EQ(defaultDownloadFolder(program), home.path() + u"/Filme/camsd/"_s);
    EXPECT_EQ(defaultDownloadFolder(programFoldersFor(u"/usr/bin"_s)), home.path() + u"/Filme/camsd/"_s);

    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/Filme"_s)) << "a default is only a name";
}
