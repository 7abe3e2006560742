#pragma once
// The window's own sentences for why a download failed, worded from the cause the engine gives as
// a value, in the window's language; the engine's English words are for the log.
#include "automation/daysave.h"
#include "common/error.h"
#include "transfer/webcopy.h"

#include <QString>

namespace camsd {

// A size as the window writes it: "512 bytes", "12 KB", "1.2 MB", "3.4 GB".
QString sizeText(qint64 bytes);

QString causeText(const FailureCause& cause);

// Of a failed result: its cause worded, or its own text where it states no cause (a result the
// window made itself, already in its language).
QString failureText(const WebCopyFileResult& result);

// Why none of the day's lists could be read, worded from the first list's cause (its index, or
// its snapshots' listing when only those were asked for); the core's own words are for the log.
QString dayListFailureText(const QString& day, const DaySaveReport& report);

// The message box's text for a failure a controller met: the kind in the window's words where it
// has its own, otherwise the core's sentence, which names the file or folder and the reason.
QString errorText(const Error& error);

} // namespace camsd
