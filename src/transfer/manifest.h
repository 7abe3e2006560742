#pragma once
// Which files of a folder the engine wrote whole (renamed into place after the length check), with
// their size and modification time, kept in a small hidden file of that folder. It lets a re-sync
// skip files without asking the camera; anything it cannot vouch for is "unknown". A file saved
// while its day may still be recorded is recorded as provisional: it may have grown on the camera
// since, so a later run asks about it before trusting it. The record names the camera its files
// came from: a folder moved to another camera, or shared by two, holds names that are not the
// other camera's recordings, so another camera's record vouches for nothing. A file found damaged
// on the camera itself is noted with the size and version the camera served, in place of a record.
#include "common/fileops.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace camsd {

inline const QString ManifestName = QStringLiteral(".camsd-saved");

// A file as the camera served it: its size and version (ETag, else Last-Modified; empty: none given).
struct CameraVersion
{
    qint64 size = -1;
    QByteArray validator;

    bool operator==(const CameraVersion&) const = default;
};

// A file the record vouches for, as it was when saved whole.
struct SavedRecord
{
    qint64 size = 0;
    qint64 mtimeMs = 0;
    bool provisional = false; // saved while its day may still have been recorded
};

// The camera that url (an address of a file on its card) belongs to: scheme, host, port and any
// path in front of the card folder.
QString manifestCamera(const QString& url);

// The entries of folders written since the last flush, written out in one atomic replace per
// folder: not one sync per file.
class ManifestWriter
{
public:
    // url: the address the file was fetched from, which names its camera.
    void add(const QString& url, const QString& dir, const QString& name, qint64 size, qint64 mtimeMs,
             bool provisional = false);
    // Merges the pending entries into each folder's manifest (temporary file, sync, rename, folder
    // sync); the entries of a manifest of another camera are dropped, not merged. Call it once the
    // files it names are on disk, renames included: the record vouches for them.
    void flush(FileOps& ops = FileOps::system());

private:
    struct Folder
    {
        QString camera;
        std::map<QString, SavedRecord> entries;
    };
    std::map<QString, Folder> m_pending;
};

// Makes dir's manifest forget names, so that it vouches for them no more (a file found damaged,
// set aside). false when the manifest could not be rewritten.
bool forgetSaved(const QString& dir, const QStringList& names, FileOps& ops = FileOps::system());

// Notes in dir's manifest that name is damaged on the camera as served, in place of its record: a
// later run leaves it on the camera until the camera serves another size or version. false when the
// manifest could not be rewritten.
bool noteDamagedOnCamera(const QString& dir, const QString& name, const CameraVersion& served,
                         FileOps& ops = FileOps::system());

enum class SavedState {
    Complete,    // saved whole once its day was over, and unchanged since
    Provisional, // saved whole while its day may still have been recorded, and unchanged since
    Unknown,
};

// A folder's manifest as read once. A file is recorded only when the manifest names it with the
// size and modification time it has on disk now, and the manifest names the camera of cameraUrl
// (an address of a file on its card). An empty cameraUrl reads the manifest whichever camera
// wrote it.
class SavedFiles
{
public:
    explicit SavedFiles(const QString& dir, const QString& cameraUrl = {});
    SavedState state(const QString& name) const;
    // The version the camera served of name when it was found damaged on the camera; none when
    // the manifest notes no such thing.
    std::optional<CameraVersion> damagedOnCamera(const QString& name) const;

private:
    QString m_dir;
    std::map<QString, SavedRecord> m_entries;
    std::map<QString, CameraVersion> m_damaged;
};

} // namespace camsd
