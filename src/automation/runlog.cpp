/*
 * Appends lines to a log and, once it passes maxBytes, cuts it back to its last maxBytes bytes on
 * whole lines. It returns an empty string on success, else a message naming the log and the
 * system's reason.
 */
#include "automation/runlog.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace camsd {

QString appendToLog(const QString& path, const QStringList& lines, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return u"cannot write the log %1: %2"_s.arg(path, file.errorString());
    }
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toUtf8() + '\n';
    }
    if (file.write(text) != text.size() || !file.flush()) {
        return u"cannot write the log %1: %2"_s.arg(path, file.errorString());
    }
    const qint64 size = file.size();
    file.close();
    if (size <= maxBytes) {
        return {};
    }
    // Rewritten whole under a temporary name, so that a failure leaves the longer log, not a cut one.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(size - maxBytes)) {
        return u"cannot shorten the log %1: %2"_s.arg(path, file.errorString());
    }
    QByteArray tail = file.readAll();
    file.close();
    // The kept text starts after the first newline, so it opens on a whole line; with no newline,
    // indexOf gives -1 and nothing is removed.
    const qsizetype lineStart = tail.indexOf('\n') + 1;
    tail.remove(0, lineStart);
    QSaveFile shorter(path);
    if (!shorter.open(QIODevice::WriteOnly) || shorter.write(tail) != tail.size() || !shorter.commit()) {
        return u"cannot shorten the log %1: %2"_s.arg(path, shorter.errorString());
    }
    return {};
}

} // namespace camsd
