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
// NAME" for a provisional record, "d SIZE VALIDATOR_HEX NAME" for a file damaged on the camera ("-":
// no validator). A reader that does not know a line skips it, so it asks again: the safe side; the
// camera line has too few fields for an older reader. A day holds about 1,500 files: 1 MiB is plenty.
constexpr qint64 ReadLimit = 1024 * 1024;
const QByteArray ProvisionalMark = "p ";
const QByteArray CameraMark = "camera ";
const QByteArray DamagedMark = "d ";
const QByteArray NoValidator = "-";

struct Manifest
{
    // Empty for a manifest of an earlier version, which named none: its files are asked about once
    // more, as a folder of another camera's, since nothing shows which camera it was.
    QString camera;
    std::map<QString, SavedRecord> entries;
    std::map<QString, CameraVersion> damaged; // on the camera, no file here: no entry names them
};

// "SIZE VALIDATOR_HEX NAME" of a damaged note.
void readDamaged(const QByteArray& raw, std::map<QString, CameraVersion>& damaged)
{
    const QList<QByteArray> fields = raw.split(' ');
    const qsizetype nameAt = fields.size() < 3 ? -1 : fields[0].size() + fields[1].size() + 2;
    bool sizeOk = false;
    const qint64 size = fields.value(0).toLongLong(&sizeOk);
    if (nameAt < 0 || !sizeOk || size < 0) {
        return;
    }
    const QByteArray validator = fields[1] == NoValidator ? QByteArray() : QByteArray::fromHex(fields[1]);
    damaged[QString::fromUtf8(raw.mid(nameAt))] = {size, validator};
}

Manifest readManifest(const QString& dir)
{
    Manifest manifest;
    std::map<QString, SavedRecord>& entries = manifest.entries;
    const std::optional<QByteArray> bytes = readStateFile(dir + u'/' + ManifestName, ReadLimit);
    if (!bytes) {
        return manifest;
    }
    for (QByteArray raw : bytes->split('\n')) {
        if (raw.startsWith(CameraMark)) {
            manifest.camera = QString::fromUtf8(raw.mid(CameraMark.size()));
            continue;
        }
        if (raw.startsWith(DamagedMark)) {
            readDamaged(raw.mid(DamagedMark.size()), manifest.damaged);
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
        const SavedRecord line{raw.left(a).toLongLong(&sizeOk), raw.mid(a + 1, b - a - 1).toLongLong(&timeOk),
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

QByteArray manifestText(const Manifest& manifest)
{
    QByteArray text = CameraMark + manifest.camera.toUtf8() + '\n';
    for (const auto& [name, e] : manifest.entries) {
        text += (e.provisional ? ProvisionalMark : QByteArray()) + QByteArray::number(e.size) + ' ' +
                QByteArray::number(e.mtimeMs) + ' ' + name.toUtf8() + '\n';
    }
    for (const auto& [name, v] : manifest.damaged) {
        text += DamagedMark + QByteArray::number(v.size) + ' ' +
                (v.validator.isEmpty() ? NoValidator : v.validator.toHex()) + ' ' + name.toUtf8() + '\n';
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
        if (manifest.camera != added.camera) {
            manifest = Manifest{added.camera, {}, {}};
        }
        std::map<QString, SavedRecord>& entries = manifest.entries;
        for (const auto& [name, record] : added.entries) {
            entries[name] = record;
            manifest.damaged.erase(name); // saved again: another version
        }
        // A file replaced or removed since is left out, so the manifest stays small.
        std::erase_if(entries, [&](const auto& entry) {
            return !matches(QFileInfo(dir + u'/' + entry.first), entry.second.size, entry.second.mtimeMs);
        });
        // Once per folder and run, so its sync is cheap; a record lost costs only size checks.
        replaceDurably(ops, dir + u'/' + ManifestName, manifestText(manifest));
    }
    m_pending.clear();
}

bool forgetSaved(const QString& dir, const QStringList& names, FileOps& ops)
{
    Manifest manifest = readManifest(dir);
    const std::size_t before = manifest.entries.size() + manifest.damaged.size();
    for (const QString& name : names) {
        manifest.entries.erase(name);
        manifest.damaged.erase(name);
    }
    return manifest.entries.size() + manifest.damaged.size() == before ||
           replaceDurably(ops, dir + u'/' + ManifestName, manifestText(manifest));
}

bool noteDamagedOnCamera(const QString& dir, const QString& name, const CameraVersion& served, FileOps& ops)
{
    Manifest manifest = readManifest(dir);
    manifest.entries.erase(name);
    manifest.damaged[name] = served;
    return replaceDurably(ops, dir + u'/' + ManifestName, manifestText(manifest));
}

SavedFiles::SavedFiles(const QString& dir, const QString& cameraUrl) : m_dir(dir)
{
    const Manifest manifest = readManifest(dir);
    if (!cameraUrl.isEmpty() && manifest.camera != manifestCamera(cameraUrl)) {
        return;
    }
    m_entries = manifest.entries;
    m_damaged = manifest.damaged;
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

std::optional<CameraVersion> SavedFiles::damagedOnCamera(const QString& name) const
{
    const auto it = m_damaged.find(name);
    if (it == m_damaged.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace camsd
