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
        if (qEnvironmentVariableIsSet(name)) {
            m_old = qEnvironmentVariable(name);
        }
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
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

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(ProgramFolder, AnOverrideWinsAndIsCreated)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + u"/home/camsd"_s;

    EXPECT_EQ(programFolder(home), home + u'/');
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_EQ(programFolder(home + u'/'), home + u'/');
    EXPECT_EQ(settingsFilePath(programFolder(home)), home + u"/camsd.ini"_s);
}

TEST(ProgramFolder, AWritableExecutableFolderIsUsedAndLeftClean)
{
    QTemporaryDir exe;
    ASSERT_TRUE(exe.isValid());

    EXPECT_EQ(programFolderFor(exe.path()), exe.path() + u'/');
    EXPECT_TRUE(entriesOf(exe.path()).isEmpty()) << entriesOf(exe.path()).join(u' ').toStdString();
}

TEST(ProgramFolder, AnExecutableFolderThatTakesNoFilesFallsBackToTheDataFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile file(tmp.path() + u"/file"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString data = tmp.path() + u"/data"_s;
    const ScopedEnv xdg("XDG_DATA_HOME", data);

    // /proc refuses new files even to root; a "folder" below a file does not exist.
    for (const QString& exeFolder : {u"/proc"_s, QString(file.fileName() + u"/bin"_s), QString()}) {
        EXPECT_EQ(programFolderFor(exeFolder), data + u"/camsd/"_s) << exeFolder.toStdString();
    }
    EXPECT_TRUE(QFileInfo(data + u"/camsd"_s).isDir());
}

TEST(ProgramFolder, WithoutAUsableXdgDataHomeTheDataFolderIsBelowHome)
{
    for (const std::optional<QString>& value :
         {std::optional<QString>(), std::optional(u"relative/data"_s)}) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const ScopedEnv homeEnv("HOME", home.path());
        const ScopedEnv xdg("XDG_DATA_HOME", value);

        EXPECT_EQ(programFolderFor(u"/proc"_s), home.path() + u"/.local/share/camsd/"_s);
        EXPECT_TRUE(QFileInfo(home.path() + u"/.local/share/camsd"_s).isDir());
    }
}

TEST(DefaultDownloadFolder, IsTheUsersVideosFolderPlusCamsdAndMakesNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedEnv homeEnv("HOME", home.path());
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

    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/Filme"_s)) << "a default is only a name";
}
