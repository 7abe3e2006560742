#pragma once
// The body of one target on its way: a hidden file beside the target, named after it
// (".NAME.part"), with a companion (".NAME.part.meta") that keeps the validator and total size
// of the response it came from, so that a later attempt, in this run or a later one, can ask
// only for the rest. It replaces the target only once whole; a partial is never a finished file.
// A name too long for those two and the companion's temporary name (the file system takes 255
// bytes) gives its partial the SHA-256 of the name instead (".HASH.part"), which a later run finds
// again just as well.
#include "common/fileops.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace camsd {

class PartialFile
{
public:
    PartialFile(const QString& dir, const QString& name, FileOps& ops = FileOps::system());
    ~PartialFile(); // closes, keeping the files on disk
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    static QString partName(const QString& name);
    static QString metaName(const QString& name) { return partName(name) + QStringLiteral(".meta"); }

    // What an earlier attempt left: its bytes on disk, and the validator and total it kept.
    // 0 bytes when there is nothing that can be resumed.
    qint64 resumableSize() const { return m_resumable; }
    const QByteArray& validator() const { return m_validator; }
    qint64 total() const { return m_total; }

    // Starts writing: after the kept bytes when append, else from nothing. Makes the folder.
    bool open(bool append, QString& error);
    bool write(const char* data, size_t size, QString& error);
    qint64 size() const { return m_size; }
    // Of size, what the file system holds already: the rest waits in the buffer.
    qint64 written() const { return m_size - static_cast<qint64>(m_buffer.size()); }

    // Writes the companion as soon as the response is accepted, so that a run killed on the way
    // leaves a partial that a later run resumes. A total not known (<= 0) writes none.
    void describe(const QByteArray& validator, qint64 total);
    // Keeps what arrived for a later attempt, with the response's validator and total.
    void keep(const QByteArray& validator, qint64 total);
    // Removes the partial and its companion.
    void discard();
    // Writes out, syncs, closes and renames the partial over the target: once renamed, its bytes are
    // on disk whatever happens next. The rename itself lasts once the folder is synced.
    bool commit(const QString& target, QString& error);

private:
    bool flush(QString& error);
    bool writeAll(const char* data, size_t size, QString& error);
    void close();

    FileOps& m_ops;
    QString m_dir;
    QByteArray m_path;
    QByteArray m_metaPath;
    int m_fd = -1;
    qint64 m_size = 0; // bytes in the file, buffered ones included
    qint64 m_resumable = 0;
    qint64 m_total = -1;
    QByteArray m_validator;
    std::vector<char> m_buffer;
};

} // namespace camsd
