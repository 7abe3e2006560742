#include "export/videoexport.h"

#include "common/daykey.h"
#include "common/fileops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw ExportError(ExportError::Kind::Failed, message);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The file the video is written into until it is whole: beside the target, hidden, removed unless
// it was given the target's name.
class TemporaryTarget
{
public:
    explicit TemporaryTarget(const QString& target) : m_target(target)
    {
        const QFileInfo info(target);
        for (int n = 0; m_path.isEmpty(); ++n) {
            const QString path =
                info.dir().filePath(u".%1.%2-%3.part"_s.arg(info.fileName()).arg(::getpid()).arg(n));
            const int fd = ::open(QFile::encodeName(path).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                m_path = path;
            } else if (errno != EEXIST || n > 100) {
                fail(u"cannot write into %1: %2"_s.arg(info.absolutePath(), systemError(errno)));
            }
        }
    }
    ~TemporaryTarget()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
        }
    }
    TemporaryTarget(const TemporaryTarget&) = delete;
    TemporaryTarget& operator=(const TemporaryTarget&) = delete;

    QString path() const { return m_path; }

    // Makes the file survive a power cut and gives it the target's name, unless something took
    // that name meanwhile.
    void commit()
    {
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
        QFile::remove(m_path);
        m_path.clear();
        FileOps::system().syncFolder(QFileInfo(m_target).absolutePath());
    }

private:
    QString m_target;
    QString m_path;
};

} // namespace

QStringList savedRecordings(const QString& folder, const QDateTime& from, const QDateTime& to)
{
    QStringList paths;
    const QDate last = to.addMSecs(-1).date();
    for (QDate day = from.date().addDays(-1); day <= last; day = day.addDays(1)) {
        const QDir dir(QDir(folder).filePath(dayKey(day)));
        for (const QString& name : dir.entryList({u"P*.avi"_s}, QDir::Files, QDir::Name)) {
            paths.append(dir.filePath(name));
        }
    }
    return paths;
}

RemuxTotals exportVideo(const ExportPlan& plan, const QString& target, const ExportHooks& hooks)
{
    const std::optional<Container> container = containerOfName(target);
    if (!container) {
        throw ExportError(ExportError::Kind::Refused,
                          u"%1: the name must end in .mp4 or .mkv, the kind of video to write"_s.arg(target));
    }
    if (plan.pieces.isEmpty()) {
        fail(u"no recording to write into %1"_s.arg(target));
    }
    const QString refusal = containerRefusal(*container, streamCodecs(plan.pieces.constFirst().path));
    if (!refusal.isEmpty()) {
        throw ExportError(ExportError::Kind::Refused, u"%1: %2"_s.arg(target, refusal));
    }
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) {
        throw ExportError(ExportError::Kind::Refused, u"%1 exists: it is not replaced"_s.arg(target));
    }
    TemporaryTarget temporary(target);
    RemuxTotals totals;
    {
        Remuxer remuxer(temporary.path(), *container);
        for (qsizetype i = 0; i < plan.pieces.size(); ++i) {
            const ExportPiece& piece = plan.pieces.at(i);
            ExportProgress progress{int(i + 1), int(plan.pieces.size()), QFileInfo(piece.path).fileName(), 0,
                                    -1};
            Remuxer::Hooks pieceHooks;
            pieceHooks.stop = hooks.stop;
            if (hooks.progress) {
                pieceHooks.progress = [&](qint64 done, qint64 size) {
                    progress.done = done;
                    progress.size = size;
                    hooks.progress(progress);
                };
            }
            if (hooks.progress) {
                hooks.progress(progress);
            }
            remuxer.append(piece, pieceHooks);
        }
        totals = remuxer.finish();
    }
    temporary.commit();
    return totals;
}

} // namespace camsd
