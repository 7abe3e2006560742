#include "settings/folders.h"

#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

QString executableFolder()
{
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Tools and tests without an application object still need the rule.
    return QFileInfo(u"/proc/self/exe"_s).canonicalPath();
}

// An XDG base folder: the variable when it is an absolute path (relative values are invalid by
// the XDG rules and count as unset), else its default below the home folder.
QString xdgFolder(const char* variable, const QString& belowHome)
{
    const QString xdg = qEnvironmentVariable(variable);
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return xdg;
    }
    return QDir::homePath() + u'/' + belowHome;
}

QString createdFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QDir().mkpath(absolute);
    return withTrailingSeparator(absolute);
}

// The settings of the old per-user place move once to the new one: they hold the password, which
// is not left behind in a second copy.
void takeOverOldSettings(const QString& configFolder)
{
    const QString target = settingsFilePath(configFolder);
    const QString old = settingsFilePath(xdgFolder("XDG_DATA_HOME", u".local/share"_s) + u"/camsd/"_s);
    const QFileInfo oldInfo(old);
    if (QFileInfo::exists(target) || !oldInfo.isFile() || oldInfo.isSymLink()) {
        return;
    }
    QDir().mkpath(configFolder);
    if (!QFile::rename(old, target) && QFile::copy(old, target)) {
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(old);
    }
}

} // namespace

ProgramFolders ProgramFolders::inOne(const QString& folder)
{
    const QString f = withTrailingSeparator(folder);
    return {f, f, f, {}};
}

ProgramFolders ProgramFolders::portable(const QString& folder)
{
    ProgramFolders folders = inOne(folder);
    folders.downloads = folders.config + u"downloads/"_s;
    return folders;
}

ProgramFolders programFolders(const QString& overrideDir)
{
    if (!overrideDir.isEmpty()) {
        return ProgramFolders::portable(createdFolder(overrideDir));
    }
    return programFoldersFor(executableFolder());
}

ProgramFolders programFoldersFor(const QString& executableFolder)
{
    if (!executableFolder.isEmpty() &&
        QFileInfo(settingsFilePath(withTrailingSeparator(executableFolder))).isFile()) {
        return ProgramFolders::portable(QDir::cleanPath(QDir(executableFolder).absolutePath()));
    }
    ProgramFolders folders;
    folders.config = xdgFolder("XDG_CONFIG_HOME", u".config"_s) + u"/camsd/"_s;
    folders.cache = xdgFolder("XDG_CACHE_HOME", u".cache"_s) + u"/camsd/"_s;
    folders.state = xdgFolder("XDG_STATE_HOME", u".local/state"_s) + u"/camsd/"_s;
    takeOverOldSettings(folders.config);
    return folders;
}

void createProgramFolders(const ProgramFolders& folders)
{
    for (const QString& folder : {folders.config, folders.cache, folders.state}) {
        QDir().mkpath(folder);
    }
}

QString defaultDownloadFolder(const QString& fallback)
{
    // Where a desktop user looks for videos, not a program folder, which is often hidden.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty()) {
        return fallback;
    }
    return withTrailingSeparator(QDir::cleanPath(videos + u"/camsd"_s));
}

QString defaultDownloadFolder(const ProgramFolders& folders)
{
    return folders.downloads.isEmpty() ? defaultDownloadFolder(folders.config) : folders.downloads;
}

QString settingsFilePath(const QString& folder)
{
    return folder + u"camsd.ini"_s;
}

} // namespace camsd
