#pragma once
// Where camsd keeps its own files: the settings, the fetched day index, the preview files and the
// unattended run's log.
#include <QString>

namespace camsd {

// Each with a trailing '/'.
struct ProgramFolders
{
    QString config; // camsd.ini
    QString cache;  // the index copy, the preview files, the credit page
    QString state;  // camsd.log
    // The download folder when the settings name none; empty: the user's videos folder
    // (defaultDownloadFolder).
    QString downloads;

    // All three in one folder.
    static ProgramFolders inOne(const QString& folder);
    // All three in one folder, the download folder below it: a portable installation, or the
    // folder named on the command line, which keeps everything together.
    static ProgramFolders portable(const QString& folder);
    bool operator==(const ProgramFolders&) const = default;
};

// The override when one is given (created when missing), else programFoldersFor the executable's
// folder.
ProgramFolders programFolders(const QString& overrideDir = {});

// The executable's folder only for portable use, when a camsd.ini already lies in it (a build
// tree, an unpacked folder); else $XDG_CONFIG_HOME/camsd/, $XDG_CACHE_HOME/camsd/ and
// $XDG_STATE_HOME/camsd/, a settings file in the old per-user place ($XDG_DATA_HOME/camsd/)
// moved over once. Nothing is written beside an installed program.
ProgramFolders programFoldersFor(const QString& executableFolder);

// Makes the folders that are missing, for a program that writes into them.
void createProgramFolders(const ProgramFolders& folders);

// The download folder when the settings name none: the user's videos folder (XDG_VIDEOS_DIR,
// ~/Videos for most) plus "camsd", with a trailing '/'; the given fallback when there is no such
// folder.
QString defaultDownloadFolder(const QString& fallback);
// folders.downloads, or else the user's videos folder plus "camsd".
QString defaultDownloadFolder(const ProgramFolders& folders);

// folder + "camsd.ini".
QString settingsFilePath(const QString& folder);

} // namespace camsd
