#pragma once
#include <QString>

namespace camsd {

// Makes a desktop of the test's own below root: the system's MIME database, none of its
// applications, and the sh script playerScript registered as the default application for AVI
// files. GIO reads the XDG folders once, so call this before anything asks GIO. Returns the
// player's path.
QString registerAviPlayer(const QString& root, const QString& playerScript);

// Writes text into a new file; a test notices a failure through what it then finds missing.
void writeText(const QString& path, const QString& text);

} // namespace camsd
