#include "settings/folders.h"

#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

// Permission bits say little here (root, read-only mounts): only a file actually created proves it.
bool canCreateFilesIn(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return false;
    }
    QTemporaryFile probe(withTrailingSeparator(folder) + u".camsd-probe-XXXXXX"_s);
    return probe.open();
}

QString dataHome()
{
    // Relative values are invalid by the XDG rules and are ignored like an unset variable.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return xdg;
    }
    return QDir::homePath() + u"/.local/share"_s;
}

QString createdFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QDir().mkpath(absolute);
    return withTrailingSeparator(absolute);
}

} // namespace

QString programFolder(const QString& overrideDir)
{
    if (!overrideDir.isEmpty()) {
        return createdFolder(overrideDir);
    }
    return programFolderFor(executableFolder());
}

QString programFolderFor(const QString& executableFolder)
{
    if (canCreateFilesIn(executableFolder)) {
        return withTrailingSeparator(QDir::cleanPath(QDir(executableFolder).absolutePath()));
    }
    return createdFolder(dataHome() + u"/camsd"_s);
}

QString defaultDownloadFolder(const QString& programFolder)
{
    // Where a desktop user looks for videos, not the program folder, which is often hidden.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty()) {
        return programFolder;
    }
    return withTrailingSeparator(QDir::cleanPath(videos + u"/camsd"_s));
}

QString settingsFilePath(const QString& programFolder)
{
    return programFolder + u"camsd.ini"_s;
}

} // namespace camsd
