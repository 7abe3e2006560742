#pragma once
// The commands of camsd-cli. Each returns its exit status or throws Failure.
#include "cli/config.h"
#include "cli/console.h"
#include "cli/interruption.h"
#include "cli/invocation.h"

#include <QDate>

namespace camsd::cli {

struct Context
{
    const Invocation& call;
    const Config& config;
    Console& console;
    Interruption& interruption;
    QDate today;
};

int listCommand(const Context& c);
int saveCommand(const Context& c);
int daysCommand(const Context& c);
int syncCommand(const Context& c);
int clearCommand(const Context& c);

} // namespace camsd::cli
