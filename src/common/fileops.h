#pragma once
// The calls that decide what a power cut leaves of a saved file and of the record that vouches for
// it. Behind a seam so that a test can see their order and a benchmark can leave the syncs out.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace camsd {

class FileOps
{
public:
    virtual ~FileOps() = default;
    // As the system calls of the same names: -1 with errno on failure.
    virtual ssize_t write(int fd, const char* data, size_t size);
    virtual int syncData(int fd); // the bytes and the size, not every time stamp
    virtual int sync(int fd);
    virtual int rename(const QByteArray& from, const QByteArray& to);
    // Makes the renames and removals in dir so far survive a power cut.
    virtual int syncFolder(const QString& dir);

    static FileOps& system();
    // The same calls without the syncs: for files whose loss in a power cut costs nothing but a
    // repeat (a partial's companion, a note of this run).
    static FileOps& unsynced();
};

// Replaces path with bytes so that after a power cut it holds either the old bytes or all of the
// new ones: a new file beside it (never through a link under the name), synced, renamed over it,
// then the folder synced.
bool replaceDurably(FileOps& ops, const QString& path, const QByteArray& bytes);

} // namespace camsd
