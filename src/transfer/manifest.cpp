#include "transfer/manifest.h"

#include "common/statefile.h"

#include <QDateTime>
#include <QFileInfo>

#include <optional>

namespace camsd {

namespace {

// One line per file: "SIZE MTIME_MS NAME", or "p SIZE MTIME_MS NAME" for a provisional record (a
// reader that does not know the mark skips the line, so it asks again: the safe side). A day
// holds about 1,500 files: 1 MiB is plenty.
constexpr qint64 ReadLimit = 1024 * 1024;
const QByteArray ProvisionalMark = "p ";

struct Line
{
    qint64 size = 0;
    qint64 mtimeMs = 0;
    bool provisional = false;
};

std::map<QString, Line> readManifest(const QString& dir)
{
    std::map<QString, Line> entries;
    const std::optional<QByteArray> bytes = readStateFile(dir + u'/' + ManifestName, ReadLimit);
    if (!bytes) {
        return entries;
    }
    for (QByteArray raw : bytes->split('\n')) {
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
    return entries;
}

// The file as it is on disk matches its record. A link is never taken for a saved file.
bool matches(const QFileInfo& info, qint64 size, qint64 mtimeMs)
{
    return !info.isSymLink() && info.isFile() && info.size() == size &&
           info.lastModified().toMSecsSinceEpoch() == mtimeMs;
}

} // namespace

void ManifestWriter::add(const QString& dir, const QString& name, qint64 size, qint64 mtimeMs,
                         bool provisional)
{
    m_pending[dir][name] = {size, mtimeMs, provisional};
}

void ManifestWriter::flush()
{
    for (const auto& [dir, added] : m_pending) {
        std::map<QString, Line> entries = readManifest(dir);
        for (const auto& [name, e] : added) {
            entries[name] = {e.size, e.mtimeMs, e.provisional};
        }
        QByteArray text;
        for (const auto& [name, e] : entries) {
            // A file replaced or removed since is left out, so the manifest stays small.
            if (!matches(QFileInfo(dir + u'/' + name), e.size, e.mtimeMs)) {
                continue;
            }
            text += (e.provisional ? ProvisionalMark : QByteArray()) + QByteArray::number(e.size) + ' ' +
                    QByteArray::number(e.mtimeMs) + ' ' + name.toUtf8() + '\n';
        }
        // Losing the manifest only costs size checks: no sync of its own.
        replaceStateFile(dir + u'/' + ManifestName, text);
    }
    m_pending.clear();
}

SavedFiles::SavedFiles(const QString& dir) : m_dir(dir)
{
    for (const auto& [name, line] : readManifest(dir)) {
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
