#pragma once
// The small files the program keeps for itself among the user's files (a partial's companion, the
// record of saved files): never followed through a link, never read from a pipe or a device, and
// replaced whole by a rename, so that whatever stands under their name is never written through.
#include <QByteArray>
#include <QString>

#include <optional>

namespace camsd {

// The file's first maxBytes bytes; nullopt when it is absent, not a regular file, or unreadable.
std::optional<QByteArray> readStateFile(const QString& path, qint64 maxBytes);

// Writes bytes to a new file beside path and renames it over path (a link or pipe there is
// replaced, not followed). No sync: losing a state file costs a request, never a recording.
bool replaceStateFile(const QString& path, const QByteArray& bytes);

} // namespace camsd
