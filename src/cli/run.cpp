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
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

// What every camera of a run shares.
struct Shared
{
    Console& console;
    Interruption& interruption;
    QDate today;
    const RunSetup& setup;
    const Clock& clock;
};

// Notes a save or sync in the metrics file, when one was asked for, from how it ended. One that
// ended before its first request (settings it cannot use, no download folder, the folder held) is
// a run all the same: a collector must see that the camera was not saved. A file that cannot be
// written fails a run that did not fail already: a collector would otherwise show an old success as
// the last.
int noteRun(const Invocation& call, const QString& name, const Shared& s, const CommandResult& result)
{
    if (call.metricsFile.isEmpty() || (call.command != Command::Save && call.command != Command::Sync)) {
        return result.status;
    }
    const FileCounts files = result.files.value_or(FileCounts{});
    const QString why = updateMetricsFile(call.metricsFile, {name, s.clock.now(), result.status == ExitOk,
                                                             files.saved, files.failed, files.bytes});
    if (why.isEmpty()) {
        return result.status;
    }
    s.console.error(u"cannot write the metrics file %1: %2"_s.arg(call.metricsFile, why));
    return std::max(result.status, int(ExitFailed));
}

// A camera's settings, read once: the values, or why they cannot be used.
using LoadedConfig = std::variant<Config, Failure>;

LoadedConfig loadedConfig(const Invocation& call, const RunSetup& setup)
{
    try {
        return loadConfig(call, setup.limits);
    } catch (const Failure& f) {
        return f;
    }
}

int runCamera(const Invocation& call, const QString& name, const Shared& s, LoadedConfig loaded)
{
    CommandResult result;
    try {
        if (const Failure* failure = std::get_if<Failure>(&loaded)) {
            throw *failure;
        }
        Config& config = std::get<Config>(loaded);
        // clear, verify and export --saved-only never ask the camera: a keyring they cannot open
        // (locked, or no session bus) must not stop them.
        const bool offline = call.command == Command::Clear || call.command == Command::Verify ||
                             (call.command == Command::Export && call.savedOnly);
        if (!offline) {
            takeKeyringPassword(config, s.setup.keyring);
        }
        s.console.setSecret(config.profile.password);
        const Context c{call, config, s.console, s.interruption, s.today};
        result = commandEntry(call.command).run(c);
    } catch (const Failure& f) {
        result = CommandResult(f);
    }
    const int status = noteRun(call, name, s, result);
    if (result.failure) {
        throw *result.failure;
    }
    return status;
}

// A name the system gave as bytes, printable: what is not printable ASCII as \xNN.
QString escapedName(const QByteArray& name)
{
    QString text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text += QChar(char16_t(byte));
        } else {
            text += u"\\x%1"_s.arg(uint(byte), 2, 16, QChar(u'0'));
        }
    }
    return text;
}

// The settings files of a cameras folder: those a path can name, and those whose names are no
// UTF-8 text (escaped), which no path of ours reaches and which must not pass unseen.
struct CameraFiles
{
    QStringList names;
    QStringList unnamed;
};

// The settings files of the folder, sorted; what is not a regular file among them is refused when
// it is read, so that a pipe is never waited on. Read with the system's own calls: a listing through
// QDir leaves out every name it cannot decode.
CameraFiles cameraFiles(const QString& folder)
{
    if (!QFileInfo(folder).isDir()) {
        throw Failure(ExitUsage, u"the cameras folder %1 does not exist"_s.arg(folder));
    }
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        throw Failure(ExitUsage, u"the cameras folder %1 cannot be read: %2"_s.arg(
                                     folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    CameraFiles files;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // As the glob "*.ini" matched before: any case, no hidden file.
        if (name.startsWith('.') || !name.toLower().endsWith(".ini")) {
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(name);
        if (utf8.hasError()) {
            files.unnamed.append(escapedName(name));
        } else {
            files.names.append(decoded);
        }
    }
    ::closedir(dir);
    if (files.names.isEmpty() && files.unnamed.isEmpty()) {
        throw Failure(ExitUsage, u"the cameras folder %1 holds no settings file (*.ini)"_s.arg(folder));
    }
    std::sort(files.names.begin(), files.names.end());
    std::sort(files.unnamed.begin(), files.unnamed.end());
    return files;
}

// Where a download folder is: its device and inode, so that a link or a bind mount is the folder it
// shows; its cleaned path while it does not exist.
QString folderIdentity(const QString& directory)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(directory).constData(), &st) == 0) {
        return u"%1:%2"_s.arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    }
    return QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
}

// Two cameras that save into one folder would take each other's recordings for their own (the
// record of saved files, the day folders): refused before either runs. A settings file that cannot
// be read is that camera's failure when its turn comes.
void refuseSharedFolders(const Invocation& call, const std::vector<LoadedConfig>& configs)
{
    if (call.command != Command::Save && call.command != Command::Sync && call.command != Command::Clear) {
        return;
    }
    std::map<QString, std::pair<QString, QString>> firstOf; // by identity: the settings file and its folder
    for (const LoadedConfig& loaded : configs) {
        const Config* config = std::get_if<Config>(&loaded);
        if (config == nullptr || config->profile.folder.isEmpty()) {
            continue;
        }
        const QString& folder = config->profile.folder;
        const auto [it, first] = firstOf.try_emplace(folderIdentity(folder), config->settingsFile, folder);
        if (!first) {
            const QString other = QDir::cleanPath(it->second.second);
            const QString mine = QDir::cleanPath(folder);
            const QString folders = other == mine ? other : u"%1 (as %2)"_s.arg(other, mine);
            throw Failure(ExitUsage, u"the settings files %1 and %2 name the same download folder %3: each "
                                     u"camera needs a folder of its own"_s.arg(
                                         it->second.first, config->settingsFile, folders));
        }
    }
}

// Runs work; a failure is said on console and becomes its status.
int statusOf(Console& console, const std::function<int()>& work)
{
    try {
        return work();
    } catch (const Failure& f) {
        console.error(QString::fromStdString(f.what()));
        return f.status();
    } catch (const std::exception& e) {
        console.error(QString::fromStdString(e.what()));
        return ExitFailed;
    }
}

// The call for the camera of the folder's settings file.
Invocation cameraCall(const Invocation& call, const QString& file)
{
    Invocation one = call;
    one.settingsFile = QDir(call.camerasFolder).filePath(file);
    return one;
}

// One camera of the folder, with a console of its own that puts its name before every line; its
// failure is its own status.
int runNamedCamera(const Invocation& call, const QString& file, const Shared& s, LoadedConfig loaded)
{
    const QString name = file.chopped(4);
    Console console(s.console, name + u": "_s);
    const Shared own{console, s.interruption, s.today, s.setup, s.clock};
    return statusOf(console, [&] { return runCamera(cameraCall(call, file), name, own, std::move(loaded)); });
}

// A camera the run could not begin: named, with why, under its own name; a save or sync is noted
// in the metrics as one that did not succeed.
int cameraNotRun(const Invocation& call, const QString& name, const QString& why, const Shared& s)
{
    Console console(s.console, name + u": "_s);
    console.error(why);
    noteRun(call, name, {console, s.interruption, s.today, s.setup, s.clock}, CommandResult(ExitFailed));
    return ExitFailed;
}

// Up to --parallel cameras at once, in name order, each on a thread of its own: a command waits for
// its camera's jobs, a held folder's included, in an event loop of its own, so two cameras
// cannot share one thread. Each thread has its camera's engine, session and lock, as a lone camera
// has; this thread runs the loop that hears Ctrl-C. The run ends with the worst status; a camera an
// interruption kept from starting was not done.
int runCameras(const Invocation& call, const Shared& s)
{
    const CameraFiles found = cameraFiles(call.camerasFolder);
    const QStringList& files = found.names;
    std::vector<LoadedConfig> configs;
    for (const QString& file : files) {
        configs.push_back(loadedConfig(cameraCall(call, file), s.setup));
    }
    refuseSharedFolders(call, configs);
    int worst = ExitOk;
    for (const QString& unnamed : found.unnamed) {
        worst = std::max(worst, cameraNotRun(call, unnamed.chopped(4),
                                             u"the name of its settings file is not UTF-8 text: rename it "
                                             u"to run this camera"_s,
                                             s));
    }
    constexpr int NotStarted = -1;
    std::vector<int> statuses(size_t(files.size()), NotStarted);
    std::atomic<qsizetype> next = 0;
    const auto takeTurns = [&] {
        // After an interruption no camera starts; those under way end at their next step.
        for (qsizetype i = next++; i < files.size() && !Interruption::requested(); i = next++) {
            statuses[size_t(i)] = runNamedCamera(call, files[i], s, std::move(configs[size_t(i)]));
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
    if (running > 0) {
        loop.exec();
    }
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (statuses[size_t(i)] == NotStarted) {
            statuses[size_t(i)] =
                cameraNotRun(call, files[i].chopped(4), u"interrupted before it started"_s, s);
        }
    }
    const int camerasWorst = statuses.empty() ? ExitOk : *std::max_element(statuses.begin(), statuses.end());
    // A stop after every camera was done still ends the run as stopped, and says so.
    if (Interruption::requested() && std::max(worst, camerasWorst) == ExitOk) {
        s.console.error(u"interrupted"_s);
        return ExitFailed;
    }
    return std::max(worst, camerasWorst);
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
    const Shared shared{console, interruption, setup.today.value_or(systemClock.now().date()), setup,
                        setup.clock ? *setup.clock : systemClock};
    // One camera of the folder, its lines named as every camera's of --cameras are.
    if (!call.camera.isEmpty()) {
        if (!QFileInfo(QDir(call.camerasFolder).filePath(call.camera + u".ini"_s)).isFile()) {
            throw Failure(ExitUsage, u"the cameras folder %1 holds no settings file %2.ini"_s.arg(
                                         call.camerasFolder, call.camera));
        }
        const QString file = call.camera + u".ini"_s;
        return runNamedCamera(call, file, shared, loadedConfig(cameraCall(call, file), setup));
    }
    if (!call.camerasFolder.isEmpty()) {
        return runCameras(call, shared);
    }
    return runCamera(call, u"camera"_s, shared, loadedConfig(call, setup));
}

} // namespace

int run(const QStringList& arguments)
{
    Console console;
    RunSetup setup;
    // CAMSD_TODAY=yyyymmdd fixes today for the program, as setup.today does in-process, so that
    // tests need not race the date.
    if (const QString fixed = qEnvironmentVariable("CAMSD_TODAY"); !fixed.isEmpty()) {
        if (!isDayKey(fixed)) {
            console.error(u"CAMSD_TODAY=\"%1\" is not a day (yyyymmdd)"_s.arg(fixed));
            return ExitUsage;
        }
        setup.today = QDate::fromString(fixed, u"yyyyMMdd"_s);
    }
    return run(arguments, console, setup);
}

int run(const QStringList& arguments, Console& console, const RunSetup& setup)
{
    return statusOf(console, [&] { return dispatch(parseArguments(arguments), console, setup); });
}

} // namespace camsd::cli
