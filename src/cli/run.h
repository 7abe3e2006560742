#pragma once
#include "cli/keyringpassword.h"
#include "common/daykey.h"
#include "transfer/webcopy.h"

#include <QDate>
#include <QStringList>

#include <optional>

namespace camsd::cli {

class Console;

// What a run takes from outside its command line. Tests that run it in-process give a day of
// their own and pauses of milliseconds.
struct RunSetup
{
    // Empty: this computer's clock. The program sets it from CAMSD_TODAY=yyyymmdd, for tests that
    // run it out of process.
    std::optional<QDate> today;
    TransferLimits limits;
    const Clock* clock = nullptr; // the metrics file's times; null: this computer's clock
    KeyringMaker keyring;         // holds what the settings leave to it; empty: the desktop's
};

// Carries out the command line (arguments[0] is the program) and returns the exit status; today is
// CAMSD_TODAY's day when it is set.
int run(const QStringList& arguments);
// The same, with its output going to console.
int run(const QStringList& arguments, Console& console, const RunSetup& setup = {});

} // namespace camsd::cli
