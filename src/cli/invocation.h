#pragma once
// The command line of camsd-cli: what to do, and the values that override the settings file.
#include "automation/daysnapshots.h"
#include "transfer/freespace.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

namespace camsd::cli {

// Exit statuses; exitStatuses() says what each means.
enum ExitStatus : int {
    ExitOk = 0,          // everything saved, or nothing to do
    ExitFailed = 1,      // some files (or a day's index) could not be fetched
    ExitUsage = 2,       // bad usage, or unusable settings
    ExitUnreachable = 3, // the camera cannot be reached or refuses the login
    ExitBusy = 4,        // --no-wait, and another run holds the download folder
};

// Each status with its meaning, in order: the one list the help prints and the pages repeat.
const QList<std::pair<int, QString>>& exitStatuses();

// Ends the command with one line on stderr and an exit status.
class Failure : public std::runtime_error
{
public:
    Failure(ExitStatus status, const QString& message)
        : std::runtime_error(message.toStdString()), m_status(status)
    {
    }
    ExitStatus status() const { return m_status; }

private:
    ExitStatus m_status;
};

enum class Command { Help, Version, List, Save, Days, Sync, Verify, Clear, Export };

// list, save, export: the recordings whose time span overlaps [from, to), camera times (cameraTime).
struct TimeWindow
{
    QDateTime from, to;
};

struct Invocation
{
    Command command = Command::Help;
    // export: the video file to write, the camera of camerasFolder it is of, and whether only what
    // is saved already goes into it
    QString output;
    QString camera;
    bool savedOnly = false;
    QString day;                      // list, save: empty for yesterday
    std::optional<TimeWindow> window; // list, save: instead of a day
    bool skipExisting = false;
    QString since;           // sync, verify: empty for every day
    std::optional<int> days; // clear
    bool dryRun = false;
    int retries = 3;     // further attempts of a recording after a transient failure
    int connections = 1; // recordings fetched at once
    bool verify = false; // save, sync: ask the camera about every local file
    // save, sync: check the structure of the files the run saved
    bool verifyFiles = false;
    bool noWait = false; // save, sync, clear: end at once while another run holds the folder
    // save, sync: what the download folder's disk keeps free
    qint64 keepFree = DefaultKeepFree;
    // list, save, sync: what of a day, its videos, its snapshots or both
    DayMedia media = DayMedia::Videos;

    QString settingsFile; // empty: the window's settings file
    std::optional<QString> url, user, directory;
    QString passwordFile;
    std::optional<QString> caCert; // --cacert: instead of the settings' "CACert"
    QString camerasFolder;         // every *.ini in it, up to `parallel` cameras at once; empty: one camera
    int parallel = 4;              // with camerasFolder: the cameras run at once; 1: one after another
    QString metricsFile;           // save, sync: the monitoring file to update; empty: none
};

// Throws Failure(ExitUsage) with the reason when the arguments do not make a valid call.
Invocation parseArguments(const QStringList& arguments);

QString helpText();

} // namespace camsd::cli
