#pragma once
// Small file helpers for tests.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace camsd {

// The file's bytes; "<missing>" when it cannot be read, so that a missing file never passes
// for an empty one.
QByteArray readFile(const QString& path);

// Writes bytes into path, making its folders; a failure fails the test.
void writeFile(const QString& path, const QByteArray& bytes);

// Every file below dir, hidden ones included, as sorted relative paths.
QStringList filesBelow(const QString& dir);

// Every file and folder below dir, hidden ones included, as sorted relative paths.
QStringList entriesBelow(const QString& dir);

} // namespace camsd
