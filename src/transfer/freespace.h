#pragma once
// How much room the file system of a download folder has left, and the sizes a user names for it
// ("512M", "1G"), so that a run leaves the disk usable instead of filling it to the last byte.
#include <QString>

#include <functional>
#include <optional>

namespace camsd {

// The bytes free for an unprivileged writer on the file system that holds dir, or would hold it
// once made; -1 when that cannot be told. Tests answer for it with a FreeSpaceProbe of their own.
qint64 freeSpaceOf(const QString& dir);
using FreeSpaceProbe = std::function<qint64(const QString& dir)>;

// What a run leaves free unless told otherwise.
constexpr qint64 DefaultKeepFree = qint64(1) << 30;

// A size in bytes: a whole number with an optional K, M or G (either case; powers of 1024), blanks
// around it and before the letter allowed. Empty when the text is no such size or too large.
std::optional<qint64> parseByteSize(const QString& text);
// "812 KiB", "3.5 MiB", "2 GiB", "100 bytes".
QString byteSizeText(qint64 bytes);
// Why the files of a run fail once the disk would keep less than it should.
QString diskFullReason(qint64 freeBytes);

} // namespace camsd
