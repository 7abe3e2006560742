#pragma once
// Folder texts as camsd passes them around: a folder ends with '/', so a file name is appended
// to it as it is.
#include <QString>

namespace camsd {

// Appends '/' unless the text ends with one. An empty text stays empty: completing it would
// turn "no folder" into the root folder.
QString withTrailingSeparator(const QString& folderText);

} // namespace camsd
