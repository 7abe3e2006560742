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

#include <optional>

namespace camsd::cli {

struct Context
{
    const Invocation& call;
    const Config& config;
    Console& console;
    Interruption& interruption;
    QDate today;
};

// What a save or sync counted of its files.
struct FileCounts
{
    int saved = 0;
    int failed = 0;
    qint64 bytes = 0; // of the files saved
};

// How a command ended, for its exit status and the metrics file.
struct CommandResult
{
    CommandResult(int exitStatus = ExitOk) : status(exitStatus) {} // NOLINT: a status alone is a result
    explicit CommandResult(const Failure& f) : status(f.status()), failure(f) {}

    int status;
    std::optional<FileCounts> files; // what a save or sync did, also when it failed part way
    std::optional<Failure> failure;  // why it failed: said once the run is noted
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
    CommandResult (*run)(const Context& c);
};

// In the order of the help.
const QList<CommandEntry>& commandTable();
const CommandEntry& commandEntry(Command command);

} // namespace camsd::cli
