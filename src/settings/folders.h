#pragma once
// Where camsd keeps its own files: the settings, the fetched day index and the preview files.
#include <QString>

namespace camsd {

// The program folder, with a trailing '/': the override when one is given (created when missing),
// else the executable's folder when it is writable, else $XDG_DATA_HOME/camsd/ (created).
QString programFolder(const QString& overrideDir = {});

// The rule behind programFolder() without an override, for a given executable folder.
QString programFolderFor(const QString& executableFolder);

// The download folder when the settings name none: the user's videos folder (XDG_VIDEOS_DIR,
// ~/Videos for most) plus "camsd", with a trailing '/'; the program folder when there is no such
// folder.
QString defaultDownloadFolder(const QString& programFolder);

// programFolder + "camsd.ini".
QString settingsFilePath(const QString& programFolder);

} // namespace camsd
