#pragma once
// Opening a file with the program the desktop associates with its type; its end comes as a signal.
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace camsd {

class Shell : public QObject
{
    Q_OBJECT
public:
    // Starts the program and returns at once; playerEnded follows once it has ended. When no
    // program can be started, the reason reaches the user instead, naming the file as shownName
    // (what the file stands for), and it returns false: no playerEnded then.
    virtual bool open(const QString& filePath, const QString& shownName) = 0;
    // Shows the folder in the desktop's file manager and returns at once; false (the reason has
    // reached the user) when none opens it.
    virtual bool showFolder(const QString& folder) = 0;

Q_SIGNALS:
    void playerEnded();
};

// The default application for the file's content type, as GIO knows it. When the launch yields
// no process to wait for (a program that is activated over D-Bus), playerEnded comes at once.
// What fails is said to the user in the window's words; the desktop's own words go to the log.
class GioShell final : public Shell
{
public:
    // logFile: camsd.log, whose lines get the desktop's reasons; empty: none kept.
    GioShell(std::function<void(const QString&)> showMessage, QString logFile);
    // The application's registration decides its arguments (the file itself), as for a document
    // on any desktop.
    bool open(const QString& filePath, const QString& shownName) override;
    bool showFolder(const QString& folder) override;

private:
    void poll();
    // Says message to the user and notes the desktop's reason in the log.
    void fail(const QString& message, const QString& reason);

    std::function<void(const QString&)> m_showMessage;
    QString m_logFile;
    QList<qint64> m_running; // the player's processes, not yet reaped
    QTimer* m_poll = nullptr;
};

// What the user reads when no program opens the file's type.
QString noPlayerMessage(const QString& shownName, const QString& typeDescription);
// What the user reads when no program of the desktop shows the folder.
QString noFileManagerMessage(const QString& folder);

} // namespace camsd
