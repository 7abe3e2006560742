#pragma once
#include <QStringList>

namespace camsd::cli {

// Carries out the command line (arguments[0] is the program) and returns the exit status.
int run(const QStringList& arguments);

} // namespace camsd::cli
