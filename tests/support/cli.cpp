/*
 * Runs camsd-cli inside the test process and writes the settings files it reads. runCli sends its
 * output and errors to two in-memory buffers and returns them with the exit code. quickSetup fixes
 * the day and shortens every pause between tries to a millisecond. useUtcZone pins the process
 * time zone so day boundaries match the camera's.
 */
#include "support/cli.h"

#include "cli/console.h"
#include "support/files.h"

#include <QBuffer>

#include <chrono>
#include <ctime>

using namespace Qt::StringLiterals;

namespace camsd {

cli::RunSetup quickSetup(const QDate& today)
{
    cli::RunSetup setup;
    setup.today = today;
    setup.limits.firstPause = std::chrono::milliseconds(1);
    setup.limits.longestRetryAfter = std::chrono::milliseconds(1);
    return setup;
}

CliRun runCli(const QStringList& args, const cli::RunSetup& setup, bool terminal)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    int exitCode = -1;
    {
        cli::Console console(out, err, terminal, 80);
        // Prepends a program name, since run expects a full argv with args only after it.
        exitCode = cli::run(QStringList{u"camsd-cli"_s} + args, console, setup);
    }
    return {exitCode, QString::fromUtf8(out.data()), QString::fromUtf8(err.data())};
}

QString writeCameraSettings(const QString& path, const CameraSettings& s)
{
    const QByteArray& end = s.lineEnd;
    // When passwordLines is given, it replaces the whole Version line and supplies its own line
    // ends.
    const QByteArray password = s.passwordLines.value_or("Version=" + s.password.toUtf8() + end);
    writeFile(path, "[IP_Cam]" + end + "URL=" + s.address.toUtf8() + end + "UserName=" + s.user.toUtf8() +
                        end + password + "Directory=" + s.directory.toUtf8() + end + s.extra);
    return path;
}

void useUtcZone()
{
    // tzset makes the C library read TZ again; without it, a zone already loaded could remain in
    // effect.
    qputenv("TZ", "UTC");
    ::tzset();
}

} // namespace camsd
