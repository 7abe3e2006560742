#include "cli/run.h"

#include "cli/commands.h"
#include "cli/config.h"
#include "cli/console.h"
#include "cli/interruption.h"
#include "cli/invocation.h"
#include "common/daykey.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

// CAMSD_TODAY=yyyymmdd fixes today, so that tests need not race the date.
QDate today()
{
    const QString fixed = qEnvironmentVariable("CAMSD_TODAY");
    if (fixed.isEmpty()) {
        return SystemClock().now().date();
    }
    if (!isDayKey(fixed)) {
        throw Failure(ExitUsage, u"CAMSD_TODAY=\"%1\" is not a day (yyyymmdd)"_s.arg(fixed));
    }
    return QDate::fromString(fixed, u"yyyyMMdd"_s);
}

int dispatch(const Invocation& call, Console& console, const RunSetup& setup)
{
    if (call.command == Command::Help) {
        console.out(helpText().trimmed());
        return ExitOk;
    }
    if (call.command == Command::Version) {
        console.out(u"camsd-cli " CAMSD_VERSION ""_s);
        return ExitOk;
    }
    const Config config = loadConfig(call);
    console.setSecret(config.password);
    Interruption interruption;
    const Context c{call, config, console, interruption, setup.today ? *setup.today : today(), setup.limits};
    return commandEntry(call.command).run(c);
}

} // namespace

int run(const QStringList& arguments)
{
    Console console;
    return run(arguments, console);
}

int run(const QStringList& arguments, Console& console, const RunSetup& setup)
{
    try {
        return dispatch(parseArguments(arguments), console, setup);
    } catch (const Failure& f) {
        console.error(QString::fromStdString(f.what()));
        return f.status();
    } catch (const std::exception& e) {
        console.error(QString::fromStdString(e.what()));
        return ExitFailed;
    }
}

} // namespace camsd::cli
