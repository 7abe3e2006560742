/*
 * Reads and writes files for tests and lists folders recursively. Both listings go through
 * below(), which includes hidden and system entries, skips . and .., and returns sorted paths
 * relative to the given folder, so they compare directly with fixed expectations.
 */
#include "support/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace camsd {

namespace {

QStringList below(const QString& dir, QDir::Filters filters)
{
    QStringList found;
    QDirIterator it(dir, filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Each path is relative to dir, e.g. "a/b.txt"; sorting afterwards makes the order
        // independent of how the directory is iterated.
        found << QDir(dir).relativeFilePath(it.next());
    }
    found.sort();
    return found;
}

} // namespace

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_* returns from this void function on failure, so nothing is written after a failed
    // open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QStringList filesBelow(const QString& dir)
{
    return below(dir, QDir::Files);
}

QStringList entriesBelow(const QString& dir)
{
    return below(dir, QDir::Files | QDir::Dirs);
}

} // namespace camsd
