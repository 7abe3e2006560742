#pragma once
// The log of unattended runs: lines appended to a file that is kept bounded, so that a program
// left running for years never fills the disk with it.
#include <QString>
#include <QStringList>

namespace camsd {

// Appends each line (with a line end) to the file at path. When the file then holds more than
// maxBytes, only its last lines that fit in maxBytes are kept. Returns why the log could not be
// written; empty when it was.
QString appendToLog(const QString& path, const QStringList& lines, qint64 maxBytes = qint64(1) << 20);

} // namespace camsd
