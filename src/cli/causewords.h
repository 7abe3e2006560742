#pragma once
// The command line's words for why a request failed: the engine's, with what the user can do
// where the cause asks something of them.
#include "automation/dayfetch.h"

#include <QString>

namespace camsd::cli {

QString cliReason(const FetchResult& result);

} // namespace camsd::cli
