#include "automation/autoclear.h"

#include "common/daykey.h"
#include "common/paths.h"
#include "common/statefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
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
    std::vector<std::string> entries;
    if (!day.names(entries)) {
        return failed(u"cannot read it"_s);
    }
    const bool holdsFolder = std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        return lstatAt(day.fd(), entry, st) && S_ISDIR(st.st_mode);
    });
    if (way == ClearWay::Trash && !holdsFolder && !dryRun && QFile::moveToTrash(dayPath)) {
        return Cleared::Trashed;
    }
    for (const std::string& entry : entries) {
        const QString entryName = QString::fromLocal8Bit(entry);
        if (!lstatAt(day.fd(), entry, st)) {
            if (errno != ENOENT) {
                return failed(u"cannot examine %1"_s.arg(entryName));
            }
        } else if (!S_ISDIR(st.st_mode) && !dryRun &&
                   !removeEntry(day.fd(), entry, dayPath + u'/' + entryName, way)) {
            return failed(u"cannot remove %1"_s.arg(entryName));
        }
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
                          ClearWay way)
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

} // namespace camsd
