#pragma once
// The values a command works with: the settings file, with the command line's overrides.
#include "cli/invocation.h"

#include <QString>

namespace camsd::cli {

struct Config
{
    QString address; // the camera's address text, as the window's field holds it
    QString user;
    QString password;
    QString directory;      // the download folder, absolute, with a trailing '/'; empty when unset
    int clearDays = 5;      // 1..365
    bool autoClear = false; // "Auto_Clear": sync leaves out the days that clear removes
};

// Throws Failure(ExitUsage) when the settings or the password file cannot be read.
Config loadConfig(const Invocation& call);

// Throws Failure(ExitUsage) unless the camera address is set.
void requireAddress(const Config& config);
// Throws Failure(ExitUsage) unless the download folder names an existing folder.
void requireDirectory(const Config& config);

} // namespace camsd::cli
