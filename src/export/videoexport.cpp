/*
 * Writes a window's recordings as one MP4 or MKV file. exportVideo refuses a bad name or an
 * existing target, then checks each piece and leaves out, with a reason, those that cannot be
 * read. It then plans the sound, remuxes the kept pieces into a locked, hidden temporary file
 * beside the target, and finally syncs that file and gives it the target's name without replacing
 * anything. The lock lets removeAbandonedExports delete only the temporary files of runs that
 * died. savedRecordings lists the recordings filed under a window's days.
 */
#include "export/videoexport.h"

#include "catalogue/recordingcheck.h"
#include "common/daykey.h"
#include "common/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw ExportError(ExportError::Kind::Failed, message);
}

// The system's text for an errno value, in the locale's encoding.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The name of an export's temporary file: .TARGET.PID-N.export
const QRegularExpression TemporaryName(u"^\\..+\\.\\d+-\\d+\\.export$"_s);

// The file the video is written into until it is whole: beside the target, hidden, removed unless
// it was given the target's name. It is locked while it lives, so that a later run tells the file
// of a killed export from one being written.
class TemporaryTarget
{
public:
    // Names are tried with n counting up from 0. O_EXCL never takes a name that already exists,
    // and once n passes 100, or on any error other than an existing name, the export fails. A name
    // is kept only once it is locked and still names the very file that was opened.
    explicit TemporaryTarget(const QString& target) : m_target(target)
    {
        const QFileInfo info(target);
        for (int n = 0; m_path.isEmpty(); ++n) {
            const QString path =
                info.dir().filePath(u".%1.%2-%3.export"_s.arg(info.fileName()).arg(::getpid()).arg(n));
            const QByteArray name = QFile::encodeName(path);
            const int fd =
                ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno != EEXIST || n > 100) {
                    fail(u"cannot write into %1: %2"_s.arg(info.absolutePath(), systemError(errno)));
                }
                continue;
            }
            // Another run's sweep may take the file between its making and its lock: then it is
            // no longer the file of that name, and another name is tried.
            struct stat held = {}, named = {};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                ::lstat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                m_fd = fd;
                m_path = path;
            } else {
                ::close(fd);
            }
        }
    }
    // The name is removed before the descriptor is closed, so the lock is held until the name is
    // gone. A committed file has its path cleared and is kept.
    ~TemporaryTarget()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    QString path() const { return m_path; }

    // Makes the file survive a power cut and gives it the target's name, unless something took
    // that name meanwhile.
    void commit()
    {
        // The data is synced through a new descriptor before renaming, so the target's name never
        // points at a file that is not yet whole on disk.
        const QByteArray from = QFile::encodeName(m_path);
        const QByteArray to = QFile::encodeName(m_target);
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || FileOps::system().sync(fd) != 0) {
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            fail(u"cannot write %1: %2"_s.arg(m_target, systemError(error)));
        }
        ::close(fd);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) {
                fail(u"%1 appeared meanwhile: it is not replaced"_s.arg(m_target));
            }
            // A file system that cannot promise not to replace: a link cannot replace either.
            if (::link(from.constData(), to.constData()) != 0) {
                fail(u"cannot write %1: %2"_s.arg(m_target, systemError(errno)));
            }
        }
        // After a link, this drops the temporary name; after a rename, that name is already gone.
        // Clearing m_path stops the destructor from removing the file, and the folder is synced so
        // the new name lasts.
        QFile::remove(m_path);
        m_path.clear();
        FileOps::system().syncFolder(QFileInfo(m_target).absolutePath());
    }

private:
    QString m_target;
    QString m_path;
    int m_fd = -1; // holds the lock
};

// The pieces that pass the check verify makes and read as AVIs with video; the others go to
// leftOut.
QList<ExportPiece> checkedPieces(const ExportPlan& plan, const ExportHooks& hooks,
                                 QList<LeftOutPart>& leftOut, QList<RecordingStreams>& streams)
{
    QList<ExportPiece> kept;
    const auto leave = [&](const QString& name, const QString& reason) {
        leftOut.append({name, reason});
        if (hooks.leftOut) {
            hooks.leftOut(leftOut.constLast());
        }
    };
    // Each piece must pass checkRecording and then readStreams. A piece's streams are appended
    // only when the piece itself is kept, so streams and the returned list match index for index.
    // The hook hears each left-out part as soon as it is found.
    for (const ExportPiece& piece : plan.pieces) {
        const QString name = QFileInfo(piece.path).fileName();
        const RecordingCheck check = checkRecording(piece.path);
        if (!check.whole()) {
            leave(name, check.reason.isEmpty() ? u"it cannot be read"_s : check.reason);
            continue;
        }
        try {
            streams.append(readStreams(piece.path));
            kept.append(piece);
        } catch (const ExportError& e) {
            leave(name, QString::fromStdString(e.what()));
        }
    }
    return kept;
}

// Progress counts pieces from 1, with size -1 until the remuxer reports it. The lambda holds
// progress by reference, which holds because append returns before the loop moves on. Each piece
// is announced once before its append.
RemuxTotals joinPieces(const QList<ExportPiece>& pieces, const QString& path, Container container,
                       const SoundPlan& sound, const ExportHooks& hooks)
{
    Remuxer remuxer(path, container, sound);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const ExportPiece& piece = pieces.at(i);
        ExportProgress progress{int(i + 1), int(pieces.size()), QFileInfo(piece.path).fileName(), 0, -1};
        Remuxer::Hooks pieceHooks;
        pieceHooks.stop = hooks.stop;
        if (hooks.progress) {
            pieceHooks.progress = [&](qint64 done, qint64 size) {
                progress.done = done;
                progress.size = size;
                hooks.progress(progress);
            };
            hooks.progress(progress);
        }
        remuxer.append(piece, pieceHooks);
    }
    return remuxer.finish();
}

} // namespace

QStringList savedRecordings(const QString& folder, const QDateTime& from, const QDateTime& to)
{
    QStringList paths;
    // One millisecond is taken off the end, so a window that ends exactly at midnight does not
    // list the next day.
    const QDate last = to.addMSecs(-1).date();
    // The listing begins one day before from's date, so recordings filed under that earlier day
    // are listed too. Within each day folder, names matching P*.avi are taken in name order.
    for (QDate day = from.date().addDays(-1); day <= last; day = day.addDays(1)) {
        const QDir dir(QDir(folder).filePath(dayKey(day)));
        for (const QString& name : dir.entryList({u"P*.avi"_s}, QDir::Files, QDir::Name)) {
            paths.append(dir.filePath(name));
        }
    }
    return paths;
}

// Empty unless the sound is converted, as in "sound converted from mp3 and pcm_alaw to aac".
QString conversionNote(const SoundPlan& sound)
{
    if (sound.way != SoundPlan::Way::Convert) {
        return {};
    }
    return u"sound converted from %1 to %2"_s.arg(sound.from.join(u" and "_s), sound.to);
}

// The checks run in order: name, pieces and an existing target are refused before anything is read
// or written. Abandoned temporaries are swept before a new one is made. The container is judged
// only by the first kept piece's video. When no frame is written, the temporary file is removed by
// its destructor as the failure propagates.
ExportResult exportVideo(const ExportPlan& plan, const QString& target, const ExportHooks& hooks)
{
    const std::optional<Container> container = containerOfName(target);
    if (!container) {
        throw ExportError(ExportError::Kind::Refused,
                          u"%1: the name must end in .mp4 or .mkv, the kind of video to write"_s.arg(target));
    }
    if (plan.pieces.isEmpty()) {
        fail(u"no recording to write into %1"_s.arg(target));
    }
    // isSymLink also catches a link whose target is missing, for which exists() is false.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        throw ExportError(ExportError::Kind::Refused, u"%1 exists: it is not replaced"_s.arg(target));
    }
    removeAbandonedExports(QFileInfo(target).absolutePath());
    ExportResult result;
    QList<RecordingStreams> streams;
    const QList<ExportPiece> pieces = checkedPieces(plan, hooks, result.leftOut, streams);
    if (pieces.isEmpty()) {
        fail(u"none of the window's recordings can be joined: nothing written to %1"_s.arg(target));
    }
    const QString refusal = containerRefusal(*container, {streams.constFirst().video});
    if (!refusal.isEmpty()) {
        throw ExportError(ExportError::Kind::Refused, u"%1: %2"_s.arg(target, refusal));
    }
    QList<SoundFacts> sounds;
    for (const RecordingStreams& s : std::as_const(streams)) {
        sounds.append(s.sound);
    }
    result.sound = planSound(*container, sounds);
    TemporaryTarget temporary(target);
    // Only the RemuxTotals part of result is overwritten, so leftOut and sound keep their values.
    static_cast<RemuxTotals&>(result) = joinPieces(pieces, temporary.path(), *container, result.sound, hooks);
    if (result.frames == 0) {
        fail(u"the recordings hold no frame of the window: nothing written to %1"_s.arg(target));
    }
    temporary.commit();
    return result;
}

// Only files whose names match TemporaryName and that belong to this user are touched. A file is
// unlinked only if its lock can be taken at once, which fails while a live export holds it; the
// open is non-blocking for the same reason.
void removeAbandonedExports(const QString& folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({u".*.export"_s}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (!TemporaryName.match(file.fileName()).hasMatch() || file.ownerId() != ::getuid()) {
            continue;
        }
        const QByteArray name = QFile::encodeName(file.filePath());
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat info = {};
        if (fd < 0) {
            continue;
        }
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(name.constData());
        }
        ::close(fd);
    }
}

} // namespace camsd
