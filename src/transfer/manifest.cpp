#include "transfer/manifest.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace camsd {

namespace {

// One line per file: "SIZE MTIME_MS NAME". A day holds about 1,500 files: 1 MiB is plenty.
constexpr qint64 ReadLimit = 1024 * 1024;

struct Line
{
    qint64 size = 0;
    qint64 mtimeMs = 0;
};

std::map<QString, Line> readManifest(const QString& dir)
{
    std::map<QString, Line> entries;
    QFile file(dir + u'/' + ManifestName);
    if (!file.open(QIODevice::ReadOnly)) {
        return entries;
    }
    for (const QByteArray& raw : file.read(ReadLimit).split('\n')) {
        const qsizetype a = raw.indexOf(' ');
        const qsizetype b = a < 0 ? -1 : raw.indexOf(' ', a + 1);
        if (b < 0) {
            continue;
        }
        bool sizeOk = false;
        bool timeOk = false;
        const Line line{raw.left(a).toLongLong(&sizeOk), raw.mid(a + 1, b - a - 1).toLongLong(&timeOk)};
        if (sizeOk && timeOk) {
            entries[QString::fromUtf8(raw.mid(b + 1))] = line;
        }
    }
    return entries;
}

} // namespace

void ManifestWriter::add(const QString& dir, const QString& name, qint64 size, qint64 mtimeMs)
{
    m_pending[dir][name] = {size, mtimeMs};
}

void ManifestWriter::flush()
{
    for (const auto& [dir, added] : m_pending) {
        std::map<QString, Line> entries = readManifest(dir);
        for (const auto& [name, e] : added) {
            entries[name] = {e.size, e.mtimeMs};
        }
        QByteArray text;
        for (const auto& [name, e] : entries) {
            // A file replaced or removed since is left out, so the manifest stays small.
            const QFileInfo info(dir + u'/' + name);
            if (!info.isFile() || info.size() != e.size) {
                continue;
            }
            text +=
                QByteArray::number(e.size) + ' ' + QByteArray::number(e.mtimeMs) + ' ' + name.toUtf8() + '\n';
        }
        // Losing the manifest only costs size checks: no sync of its own.
        QSaveFile file(dir + u'/' + ManifestName);
        file.setDirectWriteFallback(false);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.commit();
        }
    }
    m_pending.clear();
}

SavedFiles::SavedFiles(const QString& dir) : m_dir(dir)
{
    for (const auto& [name, line] : readManifest(dir)) {
        m_entries[name] = {line.size, line.mtimeMs};
    }
}

SavedState SavedFiles::state(const QString& name) const
{
    const QFileInfo info(m_dir + u'/' + name);
    const auto it = m_entries.find(name);
    if (!info.isFile() || it == m_entries.end() || it->second.size != info.size() ||
        it->second.mtimeMs != info.lastModified().toMSecsSinceEpoch()) {
        return SavedState::Unknown;
    }
    return SavedState::Complete;
}

} // namespace camsd
