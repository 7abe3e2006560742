#pragma once
// The commands of camsd-cli. Each returns its exit status or throws Failure.
#include "cli/config.h"
#include "cli/console.h"
#include "cli/interruption.h"
#include "cli/invocation.h"
#include "common/daykey.h"

#include <QDate>
#include <QList>
#include <QStringList>

namespace camsd::cli {

struct Context
{
    const Invocation& call;
    const Config& config;
    Console& console;
    Interruption& interruption;
    QDate today;
    TransferLimits limits; // of every request to the camera
    const Clock& clock;    // the times the metrics file tells
    QString cameraName;    // the metrics file's label for this camera
    bool* metricsNoted;    // set once the run is in the metrics file
};

// One command of camsd-cli: how it is called, the options of its own, its help and its run.
struct CommandEntry
{
    Command command;
    QString name;
    QString arguments;      // as the help shows them after the name
    qsizetype maxArguments; // positional ones: the DAY of list and save
    QStringList options;    // without their "--"; any other command refuses them
    QStringList help;       // the help's lines, without their indent
    int (*run)(const Context& c);
};

// In the order of the help.
const QList<CommandEntry>& commandTable();
const CommandEntry& commandEntry(Command command);

} // namespace camsd::cli
