#pragma once
// Opening a file with the program the desktop associates with its type, and waiting for it.
#include <QString>

#include <functional>

namespace camsd {

class Shell
{
public:
    virtual ~Shell() = default;
    // Returns when the program has ended; the event loop keeps running meanwhile. When no
    // program can be started, the reason reaches the user instead, naming the file as shownName
    // (what the file stands for), and it returns false.
    virtual bool openAndWait(const QString& filePath, const QString& shownName) = 0;
    // Shows the folder in the desktop's file manager and returns at once; false (the reason has
    // reached the user) when none opens it.
    virtual bool showFolder(const QString& folder) = 0;
};

// The default application for the file's content type, as GIO knows it. When the launch yields
// no process to wait for (a program that is activated over D-Bus), it does not wait.
class GioShell final : public Shell
{
public:
    explicit GioShell(std::function<void(const QString&)> showMessage);
    // The application's registration decides its arguments (the file itself), as for a document
    // on any desktop.
    bool openAndWait(const QString& filePath, const QString& shownName) override;
    bool showFolder(const QString& folder) override;

private:
    std::function<void(const QString&)> m_showMessage;
};

// What the user reads when no program opens the file's type.
QString noPlayerMessage(const QString& shownName, const QString& typeDescription);

} // namespace camsd
