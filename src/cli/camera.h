#pragma once
// The camera as the commands see it: its day folders and a day's index, each a job of the session
// waited for. Owns the session, whose profile the call's settings make once.
#include "automation/camerasession.h"
#include "automation/folderlock.h"
#include "cli/commands.h"

#include <QStringList>
#include <QTemporaryDir>

namespace camsd::cli {

class Camera
{
public:
    // With the call's retries; an interruption cancels the engine's run.
    explicit Camera(const Context& c);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    CameraSession& session() { return m_session; }

    // The day's index. Throws Failure(ExitUnreachable) when the camera cannot be reached or refuses
    // the login; any other failure comes back in the result.
    DayIndexFetch dayIndex(const QString& day);
    // The day's snapshots, read from the listings of its picture folders; fails as dayIndex does.
    DaySnapshots daySnapshots(const QString& day);

    // The day folders of the card listing, ascending. Throws Failure(ExitUnreachable) when the
    // listing cannot be fetched, Failure(ExitFailed) when it cannot be read or names no day folder
    // though it is no empty folder listing; says once that the card holds no recordings when it is
    // one.
    QStringList days();
    // The newest day of the listing days() last fetched; empty before.
    QString newestDay() const { return m_days.isEmpty() ? QString() : m_days.last(); }

    // Throws Failure(ExitUnreachable) when fetch got no answer or its login was refused.
    void throwIfUnreachable(const FetchResult& fetch, const QString& what) const;

private:
    const Config& m_config;
    Console& m_console;
    Interruption& m_interruption;
    bool m_saidEmpty = false;
    QStringList m_days;    // of the last listing
    QTemporaryDir m_work;  // the fetched index and listing; gone at the end
    FolderLock m_workLock; // held while the run lives: a start after a killed run removes its folder
    CameraSession m_session;
};

} // namespace camsd::cli
