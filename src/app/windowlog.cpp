#include "app/windowlog.h"

#include "automation/runlog.h"
#include "common/daykey.h"

#include <QDateTime>

#include <utility>

using namespace Qt::StringLiterals;

namespace camsd {

WindowLog::WindowLog(const Clock& clock, QString stateFolder, std::function<void(const QString&)> failed)
    : m_clock(clock), m_path(std::move(stateFolder) + u"camsd.log"_s), m_failed(std::move(failed))
{
}

void WindowLog::append(const QString& line) const
{
    const QString stamp = m_clock.now().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    const QString error = appendToLog(m_path, {stamp + u"  "_s + line});
    if (!error.isEmpty()) {
        // No one may be there to read it, but the window is the only place left.
        m_failed(error);
    }
}

} // namespace camsd
