#pragma once
// Small files the user hands over (the settings, a password file): read whole, but only when they
// are regular files of a bounded size, so that a device, a pipe or a huge file is refused with a
// clear reason instead of being read for ever.
#include "common/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace camsd {

constexpr qint64 MaxSmallFileBytes = 64 * 1024;

struct SmallFile
{
    std::optional<QByteArray> bytes; // nullopt: refused or unreadable, see error
    // FileUnreadable, its detail why, with the system's reason where it gave one.
    Error error = {};
};

// Reads the file at path. A missing file gives the detail "it does not exist" (callers that take a
// missing file as empty check for it first).
SmallFile readSmallFile(const QString& path, qint64 maxBytes = MaxSmallFileBytes);

} // namespace camsd
