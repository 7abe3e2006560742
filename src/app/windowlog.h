#pragma once
// camsd.log as the window writes it: each line with the time, in the state folder.
#include <QString>

#include <functional>

namespace camsd {

class Clock;

class WindowLog
{
public:
    // failed gets why a line could not be written.
    WindowLog(const Clock& clock, QString stateFolder, std::function<void(const QString&)> failed);

    void append(const QString& line) const;

private:
    const Clock& m_clock;
    QString m_path;
    std::function<void(const QString&)> m_failed;
};

} // namespace camsd
