/*
 * Sets up a private desktop under a temporary root so that opening an .avi file starts a test
 * script instead of a real player. The script, a desktop entry that claims video/x-msvideo, and a
 * mimeapps.list that makes that entry the default are written under the root. The XDG variables
 * then point every lookup at these folders. TestDesktop builds all this once as a GoogleTest
 * environment, and addTestDesktop registers it.
 */
#include "support/desktop.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace camsd {

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
    }
}

QString registerAviPlayer(const QString& root, const QString& playerScript)
{
    const QString data = root + u"/data"_s;
    const QString config = root + u"/config"_s;
    const QString system = root + u"/system"_s;
    QDir().mkpath(data + u"/applications"_s);
    QDir().mkpath(config);
    QDir().mkpath(system);
    // Linking the system MIME database keeps file type detection working even though XDG_DATA_DIRS
    // is replaced by this folder.
    QFile::link(u"/usr/share/mime"_s, system + u"/mime"_s);
    const QString player = root + u"/player.sh"_s;
    writeText(player, playerScript);
    // The script must be executable to be launched through the desktop entry's Exec line.
    QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeText(data + u"/applications/camsd-test-player.desktop"_s,
              u"[Desktop Entry]\nType=Application\nName=Test player\nExec=%1 %f\n"
              "MimeType=video/x-msvideo;\nTerminal=false\n"_s.arg(player));
    writeText(config + u"/mimeapps.list"_s,
              u"[Default Applications]\nvideo/x-msvideo=camsd-test-player.desktop\n"_s);
    // These variables change the whole process environment, so every later lookup in the run sees
    // this desktop.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(system));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system));
    return player;
}

TestDesktop::TestDesktop(const QString& playerScript)
    : m_player(registerAviPlayer(m_root.path(), playerScript.arg(m_root.path())))
{
}

TestDesktop& addTestDesktop(const QString& playerScript)
{
    // GoogleTest owns its environments.
    return *static_cast<TestDesktop*>(::testing::AddGlobalTestEnvironment(new TestDesktop(playerScript)));
}

} // namespace camsd
