#include "automation/autoclear.h"

#include "automation/dayverify.h"
#include "common/daykey.h"
#include "common/offthread.h"
#include "common/paths.h"
#include "common/statefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw AutoClearError(text.toStdString());
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class OpenDir
{
public:
    explicit OpenDir(DIR* dir) : m_dir(dir) {}
    ~OpenDir()
    {
        if (m_dir != nullptr) {
            closedir(m_dir);
        }
    }
    OpenDir(const OpenDir&) = delete;
    OpenDir& operator=(const OpenDir&) = delete;

    int fd() const { return dirfd(m_dir); }

    // Every name but "." and "..", taken whole before anything is removed. False on a read error.
    bool names(std::vector<std::string>& out) const
    {
        errno = 0;
        while (const dirent* entry = readdir(m_dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                out.push_back(name);
            }
            errno = 0;
        }
        return errno == 0;
    }

private:
    DIR* m_dir;
};

bool isDayName(const std::string& name)
{
    return name.size() == 8 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Without following links: a link is never a day folder and never anything but a file to remove.
bool lstatAt(int dirFd, const std::string& name, struct stat& st)
{
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

enum class Cleared { Removed, Trashed, Kept, Failed };

// Without the user's data folder, Qt's trash would put what it moves into "files" and "info"
// folders of the working directory: there is no trash then.
bool hasUserDataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::isAbsolutePath(data) && QFileInfo(data).isDir();
}

// Into the desktop's trash, where the volume has one; else gone, as without a trash.
bool removeEntry(int dirFd, const std::string& name, const QString& path, ClearWay way)
{
    return (way == ClearWay::Trash && QFile::moveToTrash(path)) || unlinkat(dirFd, name.c_str(), 0) == 0;
}

// Opens the folder name of parentFd, never through a link; null with errno set when it cannot.
DIR* openFolderAt(int parentFd, const std::string& name)
{
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return dir;
}

// The entries of a folder, read whole, with which of them are folders.
struct Listing
{
    std::vector<std::string> names;
    std::vector<std::string> folders;
};

bool list(const OpenDir& dir, Listing& listing)
{
    if (!dir.names(listing.names)) {
        return false;
    }
    struct stat st
    {
    };
    for (const std::string& entry : listing.names) {
        if (lstatAt(dir.fd(), entry, st) && S_ISDIR(st.st_mode)) {
            listing.folders.push_back(entry);
        }
    }
    return true;
}

// Removes the files and links of a folder read into listing (path: the folder's).
bool removeFiles(const OpenDir& dir, const Listing& listing, const QString& path, bool dryRun, ClearWay way,
                 QString& failure)
{
    struct stat st
    {
    };
    for (const std::string& entry : listing.names) {
        const QString entryName = QString::fromLocal8Bit(entry);
        if (!lstatAt(dir.fd(), entry, st)) {
            if (errno != ENOENT) {
                failure = u"cannot examine %1: %2"_s.arg(entryName, reason(errno));
                return false;
            }
        } else if (!S_ISDIR(st.st_mode) && !dryRun &&
                   !removeEntry(dir.fd(), entry, path + u'/' + entryName, way)) {
            failure = u"cannot remove %1: %2"_s.arg(entryName, reason(errno));
            return false;
        }
    }
    return true;
}

// The set-aside folder of a day folder is camsd's own: the copies verify set aside there go with
// their day. It stays, and so does the day, only where it holds a folder of its own.
Cleared clearSetAside(int dayFd, const QString& dayPath, bool dryRun, ClearWay way, QString& failure)
{
    const std::string name = SetAsideFolderName.toStdString();
    const QString path = dayPath + u'/' + SetAsideFolderName;
    DIR* opened = openFolderAt(dayFd, name);
    if (opened == nullptr) {
        failure = u"cannot read %1: %2"_s.arg(SetAsideFolderName, reason(errno));
        return Cleared::Failed;
    }
    const OpenDir dir(opened);
    Listing listing;
    if (!list(dir, listing)) {
        failure = u"cannot read %1: %2"_s.arg(SetAsideFolderName, reason(errno));
        return Cleared::Failed;
    }
    if (!removeFiles(dir, listing, path, dryRun, way, failure)) {
        failure = SetAsideFolderName + u'/' + failure;
        return Cleared::Failed;
    }
    if (!listing.folders.empty()) {
        return Cleared::Kept;
    }
    if (!dryRun && unlinkat(dayFd, name.c_str(), AT_REMOVEDIR) != 0) {
        failure = u"cannot remove %1: %2"_s.arg(SetAsideFolderName, reason(errno));
        return Cleared::Failed;
    }
    return Cleared::Removed;
}

// Whether a folder read into listing holds a folder that stays: any but its set-aside folder, and
// that one when it holds a folder itself.
bool holdsKeptFolder(int dayFd, const Listing& listing)
{
    const std::string setAside = SetAsideFolderName.toStdString();
    for (const std::string& folder : listing.folders) {
        if (folder != setAside) {
            return true;
        }
        DIR* opened = openFolderAt(dayFd, folder);
        Listing inside;
        // One that cannot be read is kept: nothing is removed that could not be looked at.
        if (opened == nullptr || !list(OpenDir(opened), inside) || !inside.folders.empty()) {
            return true;
        }
    }
    return false;
}

// Empties one old day folder (dayPath) and removes it. Kept: the rules keep it (".keep", a
// subfolder); Failed: the system refused, with the reason in failure. With a trash the folder goes
// there whole when nothing in it stays, so that it comes back whole.
Cleared clearDayFolder(int parentFd, const std::string& name, const QString& dayPath, bool dryRun,
                       ClearWay way, QString& failure)
{
    const auto failed = [&failure](const QString& what) {
        failure = u"%1: %2"_s.arg(what, reason(errno));
        return Cleared::Failed;
    };
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return failed(u"cannot open it"_s);
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
        return failed(u"cannot read it"_s);
    }
    const OpenDir day(dir);
    struct stat st
    {
    };
    if (lstatAt(day.fd(), ".keep", st)) {
        return Cleared::Kept;
    }
    Listing listing;
    if (!list(day, listing)) {
        return failed(u"cannot read it"_s);
    }
    const bool holdsFolder = holdsKeptFolder(day.fd(), listing);
    if (way == ClearWay::Trash && !holdsFolder && !dryRun && QFile::moveToTrash(dayPath)) {
        return Cleared::Trashed;
    }
    if (!removeFiles(day, listing, dayPath, dryRun, way, failure)) {
        return Cleared::Failed;
    }
    const bool hasSetAside = std::find(listing.folders.begin(), listing.folders.end(),
                                       SetAsideFolderName.toStdString()) != listing.folders.end();
    if (hasSetAside && clearSetAside(day.fd(), dayPath, dryRun, way, failure) == Cleared::Failed) {
        return Cleared::Failed;
    }
    if (holdsFolder) {
        return Cleared::Kept;
    }
    if (!dryRun && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        return failed(u"cannot remove the folder"_s);
    }
    return Cleared::Removed;
}

// Keeps the newer of the day noted and day: a clear keeping more days than an earlier one does not
// bring back what that one removed (save DAY fetches a day on purpose). A single day rather than a
// list, since clear removes every day up to it: the record stays one line however long it runs.
QString noteCleared(const QString& folder, const QString& day)
{
    if (clearedThrough(folder) >= day) {
        return {};
    }
    if (!replaceStateFile(folder + ClearedRecordName, day.toLatin1() + '\n')) {
        return u"cannot write %1%2: %3"_s.arg(folder, ClearedRecordName, reason(errno));
    }
    return {};
}

} // namespace

QString clearedThrough(const QString& directoryText)
{
    // A day and a line end; more is no record of ours.
    constexpr qint64 MaxBytes = 64;
    const std::optional<QByteArray> bytes =
        readStateFile(withTrailingSeparator(directoryText) + ClearedRecordName, MaxBytes);
    const QString day = bytes ? QString::fromLatin1(bytes->trimmed()) : QString();
    return isDayKey(day) ? day : QString();
}

QString lastClearedDay(int days, const QDate& today)
{
    return dayKey(today.addDays(-qint64{days} - 1));
}

AutoClearReport autoClear(const QString& directoryText, int days, const QDate& today, bool dryRun,
                          ClearWay way, const std::function<bool()>& stop)
{
    if (way == ClearWay::Trash && !hasUserDataFolder()) {
        way = ClearWay::Delete;
    }
    AutoClearReport report;
    report.directory = withTrailingSeparator(directoryText);
    // An empty field must never become the root folder.
    if (directoryText.trimmed().isEmpty()) {
        fail(u"Auto-clear: no download folder is set."_s);
    }
    if (days < 0) {
        fail(u"Auto-clear: the number of days to keep (%1) must not be negative."_s.arg(days));
    }
    if (!today.isValid()) {
        fail(u"Auto-clear: today's date is not valid."_s);
    }
    const qint64 cutOffNumber = lastClearedDay(days, today).toLongLong();

    const QString absolute = QDir::cleanPath(QFileInfo(directoryText).absoluteFilePath());
    const QByteArray path = QFile::encodeName(absolute);
    struct stat st
    {
    };
    if (stat(path.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            fail(u"Auto-clear: the folder \"%1\" does not exist."_s.arg(report.directory));
        }
        fail(u"Auto-clear: the folder \"%1\" cannot be used: %2."_s.arg(report.directory, reason(error)));
    }
    if (!S_ISDIR(st.st_mode)) {
        fail(u"Auto-clear: \"%1\" is not a folder."_s.arg(report.directory));
    }
    DIR* opened = opendir(path.constData());
    if (opened == nullptr) {
        fail(u"Auto-clear: the folder \"%1\" cannot be read: %2."_s.arg(report.directory, reason(errno)));
    }
    const OpenDir dir(opened);
    std::vector<std::string> names;
    if (!dir.names(names)) {
        fail(u"Auto-clear: the folder \"%1\" cannot be read: %2."_s.arg(report.directory, reason(errno)));
    }
    std::sort(names.begin(), names.end());

    const QString base = withTrailingSeparator(absolute);
    for (const std::string& name : names) {
        if (!isDayName(name) || !lstatAt(dir.fd(), name, st) || !S_ISDIR(st.st_mode) ||
            std::stoll(name) > cutOffNumber) {
            continue;
        }
        if (stop && stop()) {
            report.stopped = true;
            return report;
        }
        const QString dayPath = base + QString::fromLatin1(name);
        QString failure;
        switch (clearDayFolder(dir.fd(), name, dayPath, dryRun, way, failure)) {
        case Cleared::Removed:
            report.removed.append(dayPath);
            break;
        case Cleared::Trashed:
            report.removed.append(dayPath);
            report.trashed.append(dayPath);
            break;
        case Cleared::Kept:
            report.kept.append(dayPath);
            break;
        case Cleared::Failed:
            report.failed.append({dayPath, failure});
            break;
        }
    }
    if (!dryRun) {
        report.recordFailure = noteCleared(base, lastClearedDay(days, today));
    }
    return report;
}

AutoClearJob* AutoClearJob::clear(const ClearRequest& request, QObject* owner, std::optional<FolderLock> lock)
{
    auto* job = new AutoClearJob(request, owner, std::move(lock));
    // Later, so that the caller has connected to everything the job may say.
    QTimer::singleShot(0, job, [job] { job->start(); });
    return job;
}

AutoClearJob::AutoClearJob(const ClearRequest& request, QObject* owner, std::optional<FolderLock> lock)
    : SessionJob(owner), m_request(request), m_lock(std::move(lock))
{
}

namespace {

ClearResult clearAsAsked(const ClearRequest& r, const std::atomic<bool>& stop)
{
    ClearResult result;
    try {
        result.report = autoClear(r.directory, r.days, r.today, r.dryRun, r.way, [&] { return stop.load(); });
    } catch (const AutoClearError& e) {
        result.report.directory = withTrailingSeparator(r.directory);
        result.error = {Error::Kind::ClearFailed, QString::fromStdString(e.what()), result.report.directory};
        return result;
    }
    const AutoClearReport& report = result.report;
    if (report.stopped) {
        result.error = {Error::Kind::Cancelled, {}, report.directory};
    } else if (!report.failed.isEmpty()) {
        const AutoClearFailure& first = report.failed.constFirst();
        result.error = {Error::Kind::ClearIncomplete, u"%1: %2"_s.arg(first.folder, first.reason),
                        first.folder, report.failed.size()};
    } else if (!report.recordFailure.isEmpty()) {
        result.error = {Error::Kind::ClearIncomplete, report.recordFailure,
                        report.directory + ClearedRecordName};
    }
    return result;
}

} // namespace

AutoClearJob::~AutoClearJob()
{
    m_stop = true;   // the owner that takes it waits for its thread: the sooner the better
    delete m_worker; // before the lock goes
}

void AutoClearJob::cancel()
{
    m_stop = true;
}

void AutoClearJob::start()
{
    auto done = std::make_shared<ClearResult>();
    m_worker = new OffThread([this, done] { *done = clearAsAsked(m_request, m_stop); },
                             [this, done] {
                                 m_result = std::move(*done);
                                 m_lock.reset(); // free for the next run as soon as the folders are gone
                                 finish([this] { Q_EMIT finished(m_result); });
                             },
                             this);
}

} // namespace camsd
