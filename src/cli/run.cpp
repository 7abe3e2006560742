#include "cli/run.h"

#include "cli/commands.h"
#include "cli/config.h"
#include "cli/console.h"
#include "cli/interruption.h"
#include "cli/invocation.h"
#include "cli/keyringpassword.h"
#include "cli/metrics.h"
#include "common/daykey.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

// CAMSD_TODAY=yyyymmdd fixes today, so that tests need not race the date.
QDate today()
{
    const QString fixed = qEnvironmentVariable("CAMSD_TODAY");
    if (fixed.isEmpty()) {
        return SystemClock().now().date();
    }
    if (!isDayKey(fixed)) {
        throw Failure(ExitUsage, u"CAMSD_TODAY=\"%1\" is not a day (yyyymmdd)"_s.arg(fixed));
    }
    return QDate::fromString(fixed, u"yyyyMMdd"_s);
}

// What every camera of a run shares.
struct Shared
{
    Console& console;
    Interruption& interruption;
    QDate today;
    const RunSetup& setup;
    const Clock& clock;
};

// A save or sync that ended before its first request (settings it cannot use, no download folder,
// the folder held) is a run all the same: a collector must see that the camera was not saved.
void noteRunThatNeverBegan(const Invocation& call, const QString& name, const Shared& s)
{
    if (call.metricsFile.isEmpty() || (call.command != Command::Save && call.command != Command::Sync)) {
        return;
    }
    const QString why = updateMetricsFile(call.metricsFile, {name, s.clock.now(), false, 0, 0, 0});
    if (!why.isEmpty()) {
        s.console.error(u"cannot write the metrics file %1: %2"_s.arg(call.metricsFile, why));
    }
}

int runCamera(const Invocation& call, const QString& name, const Shared& s)
{
    bool noted = false;
    try {
        Config config = loadConfig(call);
        // clear and verify never ask the camera: a keyring they cannot open must not stop them.
        if (call.command != Command::Clear && call.command != Command::Verify) {
            takeKeyringPassword(config, s.setup.keyring);
        }
        s.console.setSecret(config.password);
        const Context c{call,           config,  s.console, s.interruption, s.today,
                        s.setup.limits, s.clock, name,      &noted};
        return commandEntry(call.command).run(c);
    } catch (const Failure&) {
        if (!noted) {
            noteRunThatNeverBegan(call, name, s);
        }
        throw;
    }
}

// The settings files of the folder, sorted; what is not a regular file among them is refused when
// it is read, so that a pipe is never waited on.
QStringList cameraFiles(const QString& folder)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir()) {
        throw Failure(ExitUsage, u"the cameras folder %1 does not exist"_s.arg(folder));
    }
    QStringList names = dir.entryList({u"*.ini"_s}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (names.isEmpty()) {
        throw Failure(ExitUsage, u"the cameras folder %1 holds no settings file (*.ini)"_s.arg(folder));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Two cameras that save into one folder would take each other's recordings for their own (the
// record of saved files, the day folders): refused before either runs. A settings file that cannot
// be read is that camera's failure when its turn comes.
void refuseSharedFolders(const Invocation& call, const QStringList& files)
{
    if (call.command != Command::Save && call.command != Command::Sync && call.command != Command::Clear) {
        return;
    }
    const QDir dir(call.camerasFolder);
    std::map<QString, QString> fileOf; // the folder, with links resolved, and the first file naming it
    for (const QString& file : files) {
        Invocation one = call;
        one.settingsFile = dir.filePath(file);
        Config config;
        try {
            config = loadConfig(one);
        } catch (const Failure&) {
            continue;
        }
        if (config.directory.isEmpty()) {
            continue;
        }
        const QString canonical = QFileInfo(config.directory).canonicalFilePath();
        const QString folder = canonical.isEmpty() ? QDir::cleanPath(config.directory) : canonical;
        const auto [it, first] = fileOf.try_emplace(folder, one.settingsFile);
        if (!first) {
            throw Failure(ExitUsage,
                          u"the settings files %1 and %2 name the same download folder %3: each "
                          u"camera needs a folder of its own"_s.arg(it->second, one.settingsFile, folder));
        }
    }
}

// One camera of the folder, with a console of its own that puts its name before every line; its
// failure is its own status.
int runNamedCamera(const Invocation& call, const QString& file, const Shared& s)
{
    const QString name = file.chopped(4);
    Console console(s.console, name + u": "_s);
    const Shared own{console, s.interruption, s.today, s.setup, s.clock};
    Invocation one = call;
    one.settingsFile = QDir(call.camerasFolder).filePath(file);
    try {
        return runCamera(one, name, own);
    } catch (const Failure& f) {
        console.error(QString::fromStdString(f.what()));
        return f.status();
    } catch (const std::exception& e) {
        console.error(QString::fromStdString(e.what()));
        return ExitFailed;
    }
}

// Up to --parallel cameras at once, in name order, each on a thread of its own: a command waits for
// its camera's jobs in an event loop of its own (and for a held folder in a sleep), so two cameras
// cannot share one thread. Each thread has its camera's engine, session and lock, as a lone camera
// has; this thread runs the loop that hears Ctrl-C. The run ends with the worst status.
int runCameras(const Invocation& call, const Shared& s)
{
    const QStringList files = cameraFiles(call.camerasFolder);
    refuseSharedFolders(call, files);
    std::vector<int> statuses(size_t(files.size()), ExitOk);
    std::atomic<qsizetype> next = 0;
    const auto takeTurns = [&] {
        // After an interruption no camera starts; those under way end at their next step.
        for (qsizetype i = next++; i < files.size() && !Interruption::requested(); i = next++) {
            statuses[size_t(i)] = runNamedCamera(call, files[i], s);
        }
    };
    QEventLoop loop;
    qsizetype running = std::min<qsizetype>(call.parallel, files.size());
    std::vector<std::unique_ptr<QThread>> threads;
    for (qsizetype i = running; i > 0; --i) {
        threads.emplace_back(QThread::create(takeTurns));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0) {
                loop.quit();
            }
        });
        threads.back()->start();
    }
    loop.exec();
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
    return *std::max_element(statuses.begin(), statuses.end());
}

int dispatch(const Invocation& call, Console& console, const RunSetup& setup)
{
    if (call.command == Command::Help) {
        console.out(helpText().trimmed());
        return ExitOk;
    }
    if (call.command == Command::Version) {
        console.out(u"camsd-cli " CAMSD_VERSION ""_s);
        return ExitOk;
    }
    if (!call.metricsFile.isEmpty()) {
        requireMetricsFolder(call.metricsFile);
    }
    Interruption interruption;
    const SystemClock systemClock;
    const Shared shared{console, interruption, setup.today ? *setup.today : today(), setup,
                        setup.clock ? *setup.clock : systemClock};
    // One camera of the folder, as if its settings file were given: its output needs no name.
    if (!call.camera.isEmpty()) {
        Invocation one = call;
        one.settingsFile = QDir(call.camerasFolder).filePath(call.camera + u".ini"_s);
        one.camerasFolder.clear();
        if (!QFileInfo(one.settingsFile).isFile()) {
            throw Failure(ExitUsage, u"the cameras folder %1 holds no settings file %2.ini"_s.arg(
                                         call.camerasFolder, call.camera));
        }
        return runCamera(one, call.camera, shared);
    }
    if (!call.camerasFolder.isEmpty()) {
        return runCameras(call, shared);
    }
    return runCamera(call, u"camera"_s, shared);
}

} // namespace

int run(const QStringList& arguments)
{
    Console console;
    return run(arguments, console);
}

int run(const QStringList& arguments, Console& console, const RunSetup& setup)
{
    try {
        return dispatch(parseArguments(arguments), console, setup);
    } catch (const Failure& f) {
        console.error(QString::fromStdString(f.what()));
        return f.status();
    } catch (const std::exception& e) {
        console.error(QString::fromStdString(e.what()));
        return ExitFailed;
    }
}

} // namespace camsd::cli
