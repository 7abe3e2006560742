#pragma once
// The values a command works with: the settings file, with the command line's overrides.
#include "cli/invocation.h"

#include <QString>

#include <optional>

namespace camsd::cli {

struct Config
{
    QString address; // the camera's address text, as the window's field holds it
    QString user;
    QString password;
    QString directory; // the download folder, absolute, with a trailing '/'; empty when unset
    std::optional<QString> clearSetting; // the settings' "Clear" as written; unset when absent
    bool autoClear = false;              // "Auto_Clear": sync leaves out the days that clear removes
    // The desktop's keyring holds the password under this name (the settings say so, name none
    // themselves, and no password file was given); empty otherwise.
    QString keyringEntry;
    QString settingsFile; // the file the values come from, to name it
    // An HTTPS camera's certificate: trusted when the system's authorities or those of caCert vouch
    // for it, or when its public key is pinnedKey ("sha256//BASE64"). Empty: not given.
    QString caCert;
    QString pinnedKey;
};

// Throws Failure(ExitUsage) when the settings, the password file or the certificate file cannot be
// read.
Config loadConfig(const Invocation& call);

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
