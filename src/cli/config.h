#pragma once
// The values a command works with: the settings file, with the command line's overrides.
#include "automation/camerasession.h"
#include "cli/invocation.h"
#include "settings/settings.h"

#include <QString>

namespace camsd::cli {

struct Config
{
    // The camera and the download folder: the settings with the command line's overrides. Its
    // folder is absolute, with a trailing '/', or empty when unset; its work folder is the
    // Camera's, which makes one.
    CameraProfile profile;
    SettingsRead settings; // the one read of the settings file
    // The desktop's keyring holds the password under this name (the settings say so, name none
    // themselves, and no password file was given); empty otherwise.
    QString keyringEntry;
    QString settingsFile; // the file the values come from, to name it
};

// Reads the settings file once. Throws Failure(ExitUsage) when the settings, the password file or
// the certificate file cannot be read. limits: of every request to the camera.
Config loadConfig(const Invocation& call, const TransferLimits& limits = {});

// The settings' "Clear", the days clear keeps (5 when absent). Unlike the window, which clamps it,
// throws Failure(ExitUsage) unless it is a whole number from 1 to 365: an unattended clear must
// not keep fewer days than meant.
int clearDays(const Config& config);

// Throws Failure(ExitUsage) unless the camera address is set: nothing is connected to that the user
// did not give.
void requireAddress(const Config& config);
// Throws Failure(ExitUsage) unless the download folder names an existing folder.
void requireDirectory(const Config& config);

} // namespace camsd::cli
