#pragma once
// What went wrong, as a value that job results and readers carry: the kind says what could not be
// done, the figures say which and how much, and the detail is the core's own English sentence (the
// command line and the log show it; the window words the kind in its language where it has words
// of its own). A default Error is no error. Exceptions end where their library ends: what reaches
// the front ends is one of these.
#include "common/failurecause.h"

#include <QString>

namespace camsd {

struct Error
{
    enum class Kind {
        None,
        Cancelled,          // stopped on request, with what was done so far
        FolderBusy,         // another run writes into path
        FolderUnusable,     // path (a folder, or a file the program keeps there) cannot be used
        PageUnreadable,     // the browser gave no page source
        DayIndexUnreadable, // the fetched day index could not be read
        ClearFailed,        // the clear of old day folders in path could not run
        ClearIncomplete,    // count old day folders (or the record of the days cleared) stayed
        ExportRefused,      // what was asked for cannot be done without re-encoding
        ExportFailed,       // a recording or the target could not be read or written
        FetchFailed,        // a page of the camera could not be fetched, for the transport's cause
        ReadFailed,         // a page the camera sent could not be read as what it should be
        FileUnreadable,     // the file path cannot be read whole, as the detail says why
        SettingsUnreadable, // the settings file path exists but cannot be read
        // The desktop's keyring, the detail in its service's own words:
        NoKeyring,        // no keyring service answers on the desktop
        KeyringLocked,    // the keyring holds the entry, but stayed locked
        KeyringDenied,    // the keyring, or its user, refused the access
        KeyringSilent,    // nobody waited longer for the keyring's answer
        KeyringFailed,    // the keyring failed otherwise
        NoStoredPassword, // the keyring works, but holds no password under the name
    };
    Kind kind = Kind::None;
    QString detail = {};
    QString path = {};       // the file or folder it is about, where there is one
    qint64 count = 0;        // how many of what the kind counts, where it counts
    FailureCause cause = {}; // FetchFailed: why, as the window words it

    bool failed() const { return kind != Kind::None; }

    friend bool operator==(const Error&, const Error&) = default;
};

} // namespace camsd
