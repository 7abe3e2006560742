/*
 * Reads a state file only when it is a regular file, capped at a size, and replaces one whole
 * through replaceDurably with unsynced file operations.
 */
#include "common/statefile.h"

#include "common/fileops.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace camsd {

std::optional<QByteArray> readStateFile(const QString& path, qint64 maxBytes)
{
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st = {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Sized to the smaller of maxBytes and the file's size when opened; for example, maxBytes
        // 4096 on a 100-byte file reads 100.
        QByteArray read(static_cast<qsizetype>(std::min<qint64>(maxBytes, st.st_size)), '\0');
        qsizetype done = 0;
        while (done < read.size()) {
            const ssize_t n = ::read(fd, read.data() + done, static_cast<size_t>(read.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // End of file, or any error other than EINTR, stops the loop and keeps what was read
            // so far.
            if (n <= 0) {
                break;
            }
            done += n;
        }
        read.truncate(done);
        bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

bool replaceStateFile(const QString& path, const QByteArray& bytes)
{
    return replaceDurably(FileOps::unsynced(), path, bytes);
}

} // namespace camsd
