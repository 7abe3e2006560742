#pragma once
// Which files of a folder the engine wrote whole (renamed into place after the length check), with
// their size and modification time, kept in a small hidden file of that folder. It lets a re-sync
// skip files without asking the camera; anything it cannot vouch for is "unknown". A file saved
// while its day may still be recorded is recorded as provisional: it may have grown on the camera
// since, so a later run asks about it before trusting it.
#include <QString>

#include <map>

namespace camsd {

inline const QString ManifestName = QStringLiteral(".camsd-saved");

// The entries of folders written since the last flush, written out in one atomic replace per
// folder: not one sync per file.
class ManifestWriter
{
public:
    void add(const QString& dir, const QString& name, qint64 size, qint64 mtimeMs, bool provisional = false);
    // Merges the pending entries into each folder's manifest (temporary file, then rename).
    void flush();

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeMs = 0;
        bool provisional = false;
    };
    std::map<QString, std::map<QString, Entry>> m_pending;
};

enum class SavedState {
    Complete,    // saved whole once its day was over, and unchanged since
    Provisional, // saved whole while its day may still have been recorded, and unchanged since
    Unknown,
};

// A folder's manifest as read once. A file is recorded only when the manifest names it with the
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
        bool provisional = false;
    };
    QString m_dir;
    std::map<QString, Entry> m_entries;
};

} // namespace camsd
