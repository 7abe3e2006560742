#pragma once
// Which files of a folder the engine wrote whole (renamed into place after the length check), with
// their size and modification time, kept in a small hidden file of that folder. It lets a re-sync
// skip files without asking the camera; anything it cannot vouch for is "unknown".
#include <QString>

#include <map>

namespace camsd {

inline const QString ManifestName = QStringLiteral(".camsd-saved");

// The entries of folders written since the last flush, written out in one atomic replace per
// folder: not one sync per file.
class ManifestWriter
{
public:
    void add(const QString& dir, const QString& name, qint64 size, qint64 mtimeMs);
    // Merges the pending entries into each folder's manifest (temporary file, then rename).
    void flush();
    bool isEmpty() const { return m_pending.empty(); }

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeMs = 0;
    };
    std::map<QString, std::map<QString, Entry>> m_pending;
};

enum class SavedState { Complete, Unknown };

// A folder's manifest as read once. A file is complete only when the manifest names it with the
// size and modification time it has on disk now.
class SavedFiles
{
public:
    explicit SavedFiles(const QString& dir);
    SavedState state(const QString& name) const;

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeMs = 0;
    };
    QString m_dir;
    std::map<QString, Entry> m_entries;
};

} // namespace camsd
