#pragma once
// camsd-cli in-process, as the CLI's tests run it: its output on buffers, a day of the test's own,
// pauses between tries of a millisecond; and the settings files those runs read.
#include "cli/run.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace camsd {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Today is today; pauses between tries, and the longest Retry-After heeded, of a millisecond.
cli::RunSetup quickSetup(const QDate& today);

// The command line after the program's name; terminal: as on a terminal 80 columns wide, where
// the progress line shows.
CliRun runCli(const QStringList& args, const cli::RunSetup& setup, bool terminal = false);

// A settings file as the window writes it: the camera's address and login, the download folder,
// then the extra lines as they are.
struct CameraSettings
{
    QString address;
    QString directory;
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("admin"); // under "Version"
    // In place of the "Version" line: the lines that tell the password, each with its end.
    std::optional<QByteArray> passwordLines = std::nullopt;
    QByteArray extra = {}; // lines after the folder, each with its end
    QByteArray lineEnd = "\r\n";
};

// Writes the file, making its folder; returns path.
QString writeCameraSettings(const QString& path, const CameraSettings& settings);

// The camera's Date is in UTC; so is the day it names here, wherever the test runs.
void useUtcZone();

} // namespace camsd
