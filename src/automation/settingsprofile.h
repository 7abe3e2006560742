#pragma once
// The camera profile from the settings, one way for both front ends: what each front end decides
// for itself is a parameter here, not a rule of its own.
#include "automation/camerasession.h"
#include "settings/settings.h"

#include <QString>

#include <optional>

namespace camsd {

// What a front end puts over the settings' values, and what only it knows.
struct ProfileOverrides
{
    // In place of the settings' "URL", "UserName", "Version", "Directory" and "CACert" when set:
    // camsd-cli's options, a login typed into the window's dialog.
    std::optional<QString> address, user, password, folder, caCert;
    // The folder text is taken from the current folder and cleaned (camsd-cli, whose relative
    // paths are the shell's); otherwise it is kept as typed (the window's field).
    bool resolveFolder = false;
    // A download folder made when missing: the program's own default one; empty: none is made, so
    // that a share that is not mounted is not replaced by a local folder.
    QString ownFolder;
    QString workDir;
    TransferLimits limits;
    int retries = 3;
    int connections = 1;
    qint64 keepFree = 0;
};

CameraProfile profileFrom(const Settings& settings, const ProfileOverrides& overrides);

} // namespace camsd
