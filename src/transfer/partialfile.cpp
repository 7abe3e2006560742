#include "transfer/partialfile.h"

#include "common/statefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace camsd {

namespace {

// Large enough for few system calls, small enough to stay in the cache: bigger blocks measured slower.
constexpr size_t WriteBlock = 256 * 1024;
constexpr qint64 MetaLimit = 4096;
// The longest file name (in bytes) that the file systems a download folder lies on take.
constexpr qsizetype NameMax = 255;
// What the companion's name adds to the partial's: ".meta", and while it is written, the
// temporary name's ".PID.COUNT.tmp" (replaceDurably) at its longest.
constexpr qsizetype CompanionExtra = 5 + 24;

QString systemError(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

} // namespace

QString PartialFile::partName(const QString& name)
{
    const QString own = u'.' + name + u".part"_s;
    if (QFile::encodeName(own).size() + CompanionExtra <= NameMax) {
        return own;
    }
    return u'.' +
           QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex()) +
           u".part"_s;
}

PartialFile::PartialFile(const QString& dir, const QString& name, FileOps& ops)
    : m_ops(ops), m_dir(dir), m_path(QFile::encodeName(dir + u'/' + partName(name))),
      m_metaPath(QFile::encodeName(dir + u'/' + metaName(name)))
{
    // The companion: "total\nvalidator\n". Without it, or with a partial longer than the total,
    // what is there cannot be trusted to be the start of the file.
    struct stat st
    {
    };
    if (::lstat(m_path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    const std::optional<QByteArray> meta = readStateFile(QFile::decodeName(m_metaPath), MetaLimit);
    if (!meta) {
        return;
    }
    const QList<QByteArray> lines = meta->split('\n');
    bool ok = false;
    const qint64 total = lines.value(0).toLongLong(&ok);
    if (!ok || total <= 0 || st.st_size <= 0 || st.st_size >= total) {
        return;
    }
    m_total = total;
    m_validator = lines.value(1).trimmed();
    m_resumable = st.st_size;
}

PartialFile::~PartialFile()
{
    close();
}

void PartialFile::close()
{
    if (m_fd >= 0) {
        QString ignored;
        flush(ignored);
        ::close(m_fd);
        m_fd = -1;
    }
}

bool PartialFile::open(bool append, QString& error)
{
    close();
    if (!QDir().mkpath(m_dir)) {
        error = u"cannot create the folder %1"_s.arg(m_dir);
        return false;
    }
    // The companion goes first: a partial without one is never resumed.
    ::unlink(m_metaPath.constData());
    if (append) {
        // Only the regular file whose size was kept: a link, a pipe or a file changed since is not
        // written through.
        m_fd = ::open(m_path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st = {};
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != m_resumable)) {
            ::close(m_fd);
            m_fd = -1;
            error = u"the partial file %1 changed under the transfer"_s.arg(QFile::decodeName(m_path));
            return false;
        }
    } else {
        // Whatever stands under the name (an old partial, a link, a pipe) goes; the new file is ours.
        ::unlink(m_path.constData());
        // 0666 so that the umask, not this engine, decides who may read the recordings.
        m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (m_fd < 0) {
        error = u"cannot create a file in %1: %2"_s.arg(m_dir, systemError(errno));
        return false;
    }
    m_size = append ? m_resumable : 0;
    m_buffer.reserve(WriteBlock);
    return true;
}

bool PartialFile::write(const char* data, size_t size, QString& error)
{
    if (m_buffer.size() + size > WriteBlock && !flush(error)) {
        return false;
    }
    m_size += static_cast<qint64>(size);
    if (size >= WriteBlock) {
        return writeAll(data, size, error);
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    return true;
}

bool PartialFile::flush(QString& error)
{
    const bool ok = writeAll(m_buffer.data(), m_buffer.size(), error);
    m_buffer.clear();
    return ok;
}

bool PartialFile::writeAll(const char* data, size_t size, QString& error)
{
    while (size > 0) {
        const ssize_t n = m_ops.write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = u"cannot write the file: %1"_s.arg(systemError(errno));
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PartialFile::describe(const QByteArray& validator, qint64 total)
{
    // Without a companion the partial is only not resumed: no reason to fail the transfer.
    if (total > 0) {
        replaceStateFile(QFile::decodeName(m_metaPath), QByteArray::number(total) + '\n' + validator + '\n');
    }
}

void PartialFile::keep(const QByteArray& validator, qint64 total)
{
    QString error;
    const bool flushed = m_fd < 0 || flush(error);
    close();
    if (!flushed || total <= 0) {
        discard();
        return;
    }
    if (!replaceStateFile(QFile::decodeName(m_metaPath),
                          QByteArray::number(total) + '\n' + validator + '\n')) {
        discard();
        return;
    }
    m_resumable = m_size;
    m_total = total;
    m_validator = validator;
}

void PartialFile::discard()
{
    m_buffer.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    ::unlink(m_metaPath.constData());
    ::unlink(m_path.constData());
    m_resumable = 0;
    m_size = 0;
}

bool PartialFile::commit(const QString& target, QString& error)
{
    if (m_fd < 0 && !open(false, error)) {
        return false;
    }
    if (!flush(error)) {
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    // Renamed unsynced, a power cut could leave the name with its size and time but not its bytes,
    // and the record of saved files would vouch for it.
    const bool synced = m_ops.syncData(fd) == 0;
    const int syncError = errno;
    if (::close(fd) != 0 || !synced) {
        error = u"cannot write the file: %1"_s.arg(systemError(synced ? errno : syncError));
        return false;
    }
    if (m_ops.rename(m_path, QFile::encodeName(target)) != 0) {
        error = u"cannot replace %1: %2"_s.arg(target, systemError(errno));
        return false;
    }
    ::unlink(m_metaPath.constData());
    return true;
}

} // namespace camsd
