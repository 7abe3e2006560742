#pragma once
// The window's own sentences for why a download failed, worded from the cause the engine gives as
// a value, in the window's language; the engine's English words are for the log.
#include "transfer/webcopy.h"

#include <QString>

namespace camsd {

// A size as the window writes it: "512 bytes", "12 KB", "1.2 MB", "3.4 GB".
QString sizeText(qint64 bytes);

QString causeText(const FailureCause& cause);

// Of a failed result: its cause worded, or its own text where it states no cause (a result the
// window made itself, already in its language).
QString failureText(const WebCopyFileResult& result);

// A window handler's failure, as the controller that met it reports it: the kind says what could
// not be done, the detail is the core's own sentence about it.
struct WindowError
{
    enum class Kind {
        PageUnreadable,     // the browser gave no page source
        DayIndexUnreadable, // the fetched day index could not be read
        AutoClearFailed,    // the clean-up of old day folders stopped
    };
    Kind kind = Kind::PageUnreadable;
    QString detail;
};

// The message box's text for a handler's failure.
QString errorText(const WindowError& error);

} // namespace camsd
