/*
 * Wraps the POSIX calls that make a saved file durable: system() makes them, and unsynced() makes
 * them without the syncs. replaceDurably writes a fresh temporary beside the target, syncs it,
 * renames it over the target, then syncs the folder. Its write, sync, rename and folder sync pass
 * through the given FileOps, so a test can see their order.
 */
#include "common/fileops.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace camsd {

ssize_t FileOps::write(int fd, const char* data, size_t size)
{
    return ::write(fd, data, size);
}

int FileOps::syncData(int fd)
{
    return ::fdatasync(fd);
}

int FileOps::sync(int fd)
{
    return ::fsync(fd);
}

int FileOps::rename(const QByteArray& from, const QByteArray& to)
{
    return ::rename(from.constData(), to.constData());
}

int FileOps::syncFolder(const QString& dir)
{
    // The folder is opened read-only only to fsync it, which makes the renames and removals of its
    // entries durable.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const int synced = ::fsync(fd);
    // errno is saved across close so that the caller sees fsync's failure, not close's.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

FileOps& FileOps::system()
{
    // A function-local static: one shared instance, built on first use.
    static FileOps ops;
    return ops;
}

FileOps& FileOps::unsynced()
{
    class Unsynced : public FileOps
    {
    public:
        int syncData(int) override { return 0; }
        int sync(int) override { return 0; }
        int syncFolder(const QString&) override { return 0; }
    };
    static Unsynced ops;
    return ops;
}

bool replaceDurably(FileOps& ops, const QString& path, const QByteArray& bytes)
{
    // A new name of our own (O_EXCL), created as any file of the folder, so the umask decides.
    static std::atomic<unsigned> counter{0};
    const QByteArray target = QFile::encodeName(path);
    int fd = -1;
    QByteArray temp;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        // The name is target.pid.counter.tmp, e.g. data.db.4321.7.tmp; the atomic counter keeps
        // threads of one process apart, the pid keeps processes apart.
        temp = target + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(counter++) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is retried, up to 100 tries; any other open failure ends the replace
        // with the target untouched.
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ops.write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // A write interrupted by a signal is repeated; any other zero or negative count ends the
        // loop as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ops.sync(fd) == 0;
    // close runs even after a failed write, so the descriptor is freed, and its own failure also
    // fails the result.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ops.rename(temp, target) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The rename is done by now, so false here means the new bytes are in place but their rename
    // may not yet survive a power cut.
    return ops.syncFolder(QFileInfo(path).absolutePath()) == 0;
}

} // namespace camsd
