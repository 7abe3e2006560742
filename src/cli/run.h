#pragma once
#include <QStringList>

namespace camsd::cli {

class Console;

// Carries out the command line (arguments[0] is the program) and returns the exit status.
int run(const QStringList& arguments);
// The same, with its output going to console.
int run(const QStringList& arguments, Console& console);

} // namespace camsd::cli
