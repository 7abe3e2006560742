#pragma once
// The password the window moved into the desktop's keyring, read for a command of the same user.
#include "cli/config.h"
#include "settings/keyring.h"

#include <chrono>
#include <functional>
#include <memory>

namespace camsd::cli {

// Makes the keyring a camera's password is read from, on the thread that reads it.
using KeyringMaker = std::function<std::unique_ptr<Keyring>()>;

// How long a command waits for the keyring, which may be asking its user to unlock it; an
// unattended run must not wait on nobody.
inline constexpr std::chrono::seconds KeyringPatience{60};

// Sets config's password from the keyring when its settings say the keyring holds it; throws
// Failure(ExitUsage), as for a password file that cannot be read, when the keyring cannot give it.
// An empty maker reads the desktop's keyring.
void takeKeyringPassword(Config& config, const KeyringMaker& maker,
                         std::chrono::milliseconds patience = KeyringPatience);

} // namespace camsd::cli
