#pragma once
// The settings file: one section "IP_Cam" with the nine keys of the window's fields, "Keyring"
// once the password was kept in the desktop's keyring, and the trust given to an HTTPS camera's
// certificate ("CACert", "PinnedKey").
#include "common/error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace camsd {

struct Settings
{
    QString password;       // key "Version"
    QString url;            // "URL"
    QString userName;       // "UserName"
    QString directory;      // "Directory"
    bool lastDay = false;   // "Last_Day"
    bool autoClose = false; // "Auto_Close"
    bool autoClear = false; // "Auto_Clear"
    int clearDays = 5;      // "Clear", as read (the window's spin field clamps to 1..365)
    bool aviJpg = false;    // "AVIJPG"
    // "Keyring": the desktop's keyring holds the password; "Version" then holds none, or one that
    // could not be moved there yet (which counts, being the newer).
    bool keyring = false;
    // "CACert": a file of certificates (PEM) that vouch for the camera's own, besides the system's.
    QString caCert;
    // "PinnedKey": "sha256//BASE64" of the public key of a camera the user chose to trust as it
    // is; its certificate is then not checked against any authority, but only that key is taken.
    QString pinnedKey;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Without a "URL" the address is empty: nothing is ever contacted that the user did not give.
// downloadFolder: the "Directory" when the file names none.
Settings defaultSettings(const QString& downloadFolder);

// The address a new user is shown as an example of what to type; never connected to.
QString suggestedAddress();

// 1..365, the range of the days field.
int clampDays(int days);

// What one read of a settings file gave.
struct SettingsRead
{
    Settings values; // the file's, each key it lacks at its default; all defaults on an error
    // SettingsUnreadable when the file exists but cannot be read, is no regular file or is over
    // 64 KiB; the detail says which.
    Error error;
    // A switch (Last_Day, Auto_Close, Auto_Clear, AVIJPG, Keyring) takes true/yes/on and
    // false/no/off in any case, or a whole number; any other value keeps the default and is
    // described here, naming its key.
    QStringList wrong;
    // Why the file is no settings file though it could be read (not text, no [IP_Cam] section);
    // empty when it is one. The window reads it all the same; a file named to camsd-cli must be one.
    QString notSettings;
    std::optional<QString> clearText; // "Clear" as written; unset when absent
};

// Reads the keys in their order, one read of the file. A missing file reads as all defaults.
SettingsRead readSettings(const QString& file, const QString& downloadFolder);

// How a front end takes a "Clear" that is no day count from 1 to 365.
enum class ClearRule {
    Clamp,  // the window: into 1..365, as its days field holds it
    Refuse, // camsd-cli: none at all, since an unattended clear must not keep fewer days than meant
};

// The days the clear keeps by the read's "Clear" (5 when absent); nullopt when rule refuses it.
std::optional<int> clearDays(const SettingsRead& read, ClearRule rule);

// Writes the nine keys in the write order, and "Keyring", "CACert" and "PinnedKey" each when set or
// already there, keeping other
// sections and keys; atomic, owner-only.
// False, with the old file untouched, when the file cannot be read or written.
bool writeSettings(const QString& file, const Settings& s);

} // namespace camsd
