#include "transfer/manifest.h"

#include "common/cardnames.h"
#include "common/statefile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace camsd {

namespace {

// A first line "camera CAMERA", then one line per file: "SIZE MTIME_MS NAME", or "p SIZE MTIME_MS
// NAME" for a provisional record (a reader that does not know a line skips it, so it asks again:
// the safe side; the camera line has too few fields for an older reader). A day holds about 1,500
// files: 1 MiB is plenty.
constexpr qint64 ReadLimit = 1024 * 1024;
const QByteArray ProvisionalMark = "p ";
const QByteArray CameraMark = "camera ";

struct Line
{
    qint64 size = 0;
    qint64 mtimeMs = 0;
    bool provisional = false;
};

struct Manifest
{
    // Empty for a manifest of an earlier version, which named none: its files are asked about once
    // more, as a folder of another camera's, since nothing shows which camera it was.
    QString camera;
    std::map<QString, Line> entries;
};

Manifest readManifest(const QString& dir)
{
    Manifest manifest;
    std::map<QString, Line>& entries = manifest.entries;
    const std::optional<QByteArray> bytes = readStateFile(dir + u'/' + ManifestName, ReadLimit);
    if (!bytes) {
        return manifest;
    }
    for (QByteArray raw : bytes->split('\n')) {
        if (raw.startsWith(CameraMark)) {
            manifest.camera = QString::fromUtf8(raw.mid(CameraMark.size()));
            continue;
        }
        const bool provisional = raw.startsWith(ProvisionalMark);
        if (provisional) {
            raw.remove(0, ProvisionalMark.size());
        }
        const qsizetype a = raw.indexOf(' ');
        const qsizetype b = a < 0 ? -1 : raw.indexOf(' ', a + 1);
        if (b < 0) {
            continue;
        }
        bool sizeOk = false;
        bool timeOk = false;
        const Line line{raw.left(a).toLongLong(&sizeOk), raw.mid(a + 1, b - a - 1).toLongLong(&timeOk),
                        provisional};
        if (sizeOk && timeOk) {
            entries[QString::fromUtf8(raw.mid(b + 1))] = line;
        }
    }
    return manifest;
}

// The file as it is on disk matches its record. A link is never taken for a saved file.
bool matches(const QFileInfo& info, qint64 size, qint64 mtimeMs)
{
    return !info.isSymLink() && info.isFile() && info.size() == size &&
           info.lastModified().toMSecsSinceEpoch() == mtimeMs;
}

QByteArray manifestText(const QString& camera, const std::map<QString, Line>& entries)
{
    QByteArray text = CameraMark + camera.toUtf8() + '\n';
    for (const auto& [name, e] : entries) {
        text += (e.provisional ? ProvisionalMark : QByteArray()) + QByteArray::number(e.size) + ' ' +
                QByteArray::number(e.mtimeMs) + ' ' + name.toUtf8() + '\n';
    }
    return text;
}

} // namespace

QString manifestCamera(const QString& url)
{
    const QUrl parsed(url);
    QString path = parsed.path();
    const qsizetype card = path.lastIndexOf(CardRoot);
    path = card < 0 ? QString() : path.left(card);
    return parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
               .toString() +
           path;
}

void ManifestWriter::add(const QString& url, const QString& dir, const QString& name, qint64 size,
                         qint64 mtimeMs, bool provisional)
{
    Folder& folder = m_pending[dir];
    folder.camera = manifestCamera(url);
    folder.entries[name] = {size, mtimeMs, provisional};
}

void ManifestWriter::flush(FileOps& ops)
{
    for (const auto& [dir, added] : m_pending) {
        Manifest manifest = readManifest(dir);
        std::map<QString, Line> entries;
        if (manifest.camera == added.camera) {
            entries = std::move(manifest.entries);
        }
        for (const auto& [name, e] : added.entries) {
            entries[name] = {e.size, e.mtimeMs, e.provisional};
        }
        // A file replaced or removed since is left out, so the manifest stays small.
        std::erase_if(entries, [&](const auto& entry) {
            return !matches(QFileInfo(dir + u'/' + entry.first), entry.second.size, entry.second.mtimeMs);
        });
        // Once per folder and run, so its sync is cheap; a record lost costs only size checks.
        replaceDurably(ops, dir + u'/' + ManifestName, manifestText(added.camera, entries));
    }
    m_pending.clear();
}

bool forgetSaved(const QString& dir, const QStringList& names, FileOps& ops)
{
    Manifest manifest = readManifest(dir);
    const std::size_t before = manifest.entries.size();
    for (const QString& name : names) {
        manifest.entries.erase(name);
    }
    return manifest.entries.size() == before ||
           replaceDurably(ops, dir + u'/' + ManifestName, manifestText(manifest.camera, manifest.entries));
}

SavedFiles::SavedFiles(const QString& dir, const QString& cameraUrl) : m_dir(dir)
{
    const Manifest manifest = readManifest(dir);
    if (!cameraUrl.isEmpty() && manifest.camera != manifestCamera(cameraUrl)) {
        return;
    }
    for (const auto& [name, line] : manifest.entries) {
        m_entries[name] = {line.size, line.mtimeMs, line.provisional};
    }
}

SavedState SavedFiles::state(const QString& name) const
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end() ||
        !matches(QFileInfo(m_dir + u'/' + name), it->second.size, it->second.mtimeMs)) {
        return SavedState::Unknown;
    }
    return it->second.provisional ? SavedState::Provisional : SavedState::Complete;
}

} // namespace camsd
