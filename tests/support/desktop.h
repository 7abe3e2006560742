#pragma once
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace camsd {

// Makes a desktop of the test's own below root: the system's MIME database, none of its
// applications, and the sh script playerScript registered as the default application for AVI
// files. GIO reads the XDG folders once, so call this before anything asks GIO. Returns the
// player's path.
QString registerAviPlayer(const QString& root, const QString& playerScript);

// A test program's desktop (see registerAviPlayer) in a folder of its own, kept as a GoogleTest
// environment until the program ends.
class TestDesktop final : public ::testing::Environment
{
public:
    // %1 in playerScript stands for the desktop's folder.
    explicit TestDesktop(const QString& playerScript);

    QString filePath(const QString& name) const { return m_root.filePath(name); }
    const QString& player() const { return m_player; }

private:
    QTemporaryDir m_root;
    QString m_player;
};

// Makes the test desktop and hands it to GoogleTest. Call it from a static initialiser, so that
// the XDG folders are set before main() starts anything that asks GIO.
TestDesktop& addTestDesktop(const QString& playerScript);

// Writes text into a new file; a test notices a failure through what it then finds missing.
void writeText(const QString& path, const QString& text);

} // namespace camsd
