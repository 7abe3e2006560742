#include "automation/dayverify.h"

#include "catalogue/recordingcheck.h"
#include "common/daykey.h"
#include "common/fileops.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

using Outcome = VerifiedRecording::Outcome;

// Tries the name itself, then NAME~2.EXT and on: a recording set aside before (damaged again after
// its next fetch) keeps its place.
constexpr int MaxSetAsideCopies = 1000;

QString copyName(const QString& name, int copy)
{
    if (copy == 1) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype cut = dot > 0 ? dot : name.size();
    return name.left(cut) + u'~' + QString::number(copy) + name.mid(cut);
}

bool lstatPath(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Moves dayFolder/name into the set-aside folder without replacing anything there; its name there,
// or empty and the reason in failure.
QString setAside(const QString& dayFolder, const QString& name, QString& failure)
{
    const QString folder = dayFolder + u'/' + SetAsideFolderName;
    struct stat st = {};
    if (!lstatPath(folder, st)) {
        if (errno != ENOENT || ::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            failure = u"cannot create the folder %1: %2"_s.arg(folder, systemError());
            return {};
        }
    } else if (!S_ISDIR(st.st_mode)) {
        failure = u"%1 is there, but is no folder"_s.arg(folder);
        return {};
    }
    const QByteArray from = QFile::encodeName(dayFolder + u'/' + name);
    for (int copy = 1; copy <= MaxSetAsideCopies; ++copy) {
        const QString as = copyName(name, copy);
        const QString to = folder + u'/' + as;
        const QByteArray target = QFile::encodeName(to);
        int moved = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot refuse a replacement: the folder lock keeps other runs out.
            if (lstatPath(to, st)) {
                errno = EEXIST;
            } else {
                moved = ::rename(from.constData(), target.constData());
            }
        }
        if (moved == 0) {
            FileOps& ops = FileOps::system();
            ops.syncFolder(folder);
            ops.syncFolder(dayFolder);
            return as;
        }
        if (errno != EEXIST) {
            failure = u"cannot move it into %1: %2"_s.arg(folder, systemError());
            return {};
        }
    }
    failure = u"%1 already holds %2 copies of it"_s.arg(folder).arg(MaxSetAsideCopies);
    return {};
}

class Fd
{
public:
    explicit Fd(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC))
    {
    }
    ~Fd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to n bytes; fewer only at the end of the file. -1 on an error.
qint64 readFully(int fd, char* into, qint64 n)
{
    qint64 got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, into + got, size_t(n - got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return r < 0 ? -1 : got;
        }
        got += r;
    }
    return got;
}

// Whether the regular files a and b hold the same bytes, read a block at a time whatever their size.
bool sameBytes(const QString& a, const QString& b)
{
    const Fd fa(a);
    const Fd fb(b);
    struct stat sa = {};
    struct stat sb = {};
    if (fa.get() < 0 || fb.get() < 0 || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) {
        return false;
    }
    constexpr qint64 Block = 64 * 1024;
    std::vector<char> ba(Block);
    std::vector<char> bb(Block);
    for (;;) {
        const qint64 na = readFully(fa.get(), ba.data(), Block);
        const qint64 nb = readFully(fb.get(), bb.data(), Block);
        if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) {
            return false;
        }
        if (na < Block) {
            return true;
        }
    }
}

// The name in the set-aside folder of a copy of dayFolder/name with the same bytes; empty when none.
QString identicalCopy(const QString& dayFolder, const QString& name)
{
    const QString folder = dayFolder + u'/' + SetAsideFolderName;
    struct stat st = {};
    if (!lstatPath(folder, st) || !S_ISDIR(st.st_mode)) {
        return {};
    }
    for (int copy = 1; copy <= MaxSetAsideCopies; ++copy) {
        const QString as = copyName(name, copy);
        if (lstatPath(folder + u'/' + as, st) && sameBytes(dayFolder + u'/' + name, folder + u'/' + as)) {
            return as;
        }
    }
    return {};
}

QStringList sortedNames(const QString& folder, QDir::Filters filters)
{
    QStringList names = QDir(folder).entryList(filters, QDir::NoSort);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

QStringList dayFoldersIn(const QString& folder)
{
    QStringList days;
    for (const QString& name : sortedNames(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        struct stat st = {};
        if (isEightDigits(name) && lstatPath(folder + u'/' + name, st) && S_ISDIR(st.st_mode)) {
            days.append(name);
        }
    }
    return days;
}

QStringList recordingsIn(const QString& dayFolder)
{
    QStringList names = sortedNames(dayFolder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    names.removeIf([](const QString& name) { return name.startsWith(u'.') || !isCheckedRecording(name); });
    return names;
}

DayVerifier::DayVerifier(const QString& dayFolder) : m_dayFolder(dayFolder), m_saved(dayFolder) {}

void DayVerifier::removeDamagedOnCamera(VerifiedRecording& v, const QByteArray& validator)
{
    const QString path = m_dayFolder + u'/' + v.name;
    struct stat st = {};
    // Removed before the record notes it: a run between the two steps fetches it once more, whereas a
    // note beside the file could let a size check vouch for it.
    if (!lstatPath(path, st) || ::unlink(QFile::encodeName(path).constData()) != 0) {
        v.setAsideFailure = u"cannot remove it: %1"_s.arg(systemError());
        return;
    }
    FileOps::system().syncFolder(m_dayFolder);
    if (!noteDamagedOnCamera(m_dayFolder, v.name, {qint64(st.st_size), validator})) {
        v.setAsideFailure = u"removed, but the record of saved files %1 could not be rewritten"_s.arg(
            m_dayFolder + u'/' + ManifestName);
    }
}

VerifiedRecording DayVerifier::verify(const QString& name, const QByteArray& validator)
{
    VerifiedRecording v;
    v.name = name;
    if (m_saved.state(name) == SavedState::Provisional) {
        v.outcome = Outcome::NotJudged;
        return v;
    }
    const RecordingCheck check = checkRecording(m_dayFolder + u'/' + name);
    v.reason = check.reason;
    if (check.verdict == RecordingCheck::Verdict::Unreadable) {
        v.outcome = Outcome::Unreadable;
        return v;
    }
    if (check.verdict == RecordingCheck::Verdict::Whole) {
        return v;
    }
    v.setAsideAs = identicalCopy(m_dayFolder, name);
    if (!v.setAsideAs.isEmpty()) {
        v.outcome = Outcome::DamagedOnCamera;
        removeDamagedOnCamera(v, validator);
        return v;
    }
    v.outcome = Outcome::NotWhole;
    // Moved before the record forgets it: a run between the two steps finds no file to trust,
    // whereas a file whose record went first could pass a size check and be vouched for again.
    v.setAsideAs = setAside(m_dayFolder, name, v.setAsideFailure);
    if (!v.setAsideAs.isEmpty() && !forgetSaved(m_dayFolder, {name})) {
        v.setAsideFailure = u"moved, but the record of saved files %1 could not be rewritten"_s.arg(
            m_dayFolder + u'/' + ManifestName);
    }
    return v;
}

} // namespace camsd
