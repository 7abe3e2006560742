#pragma once
// The command line's words for why a request failed: the engine's, with what the user can do
// where the cause asks something of them.
#include "automation/dayfetch.h"
#include "cli/invocation.h"
#include "common/error.h"

#include <QString>

namespace camsd::cli {

QString cliReason(const FetchResult& result);

// What went wrong in a job, as the command ends on it: its exit status and its line.
Failure failureOf(const Error& error);

} // namespace camsd::cli
