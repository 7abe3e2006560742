#include "cli/config.h"

#include "settings/folders.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

[[noreturn]] void settingsError(const QString& reason)
{
    throw Failure(ExitUsage, reason);
}

QString firstLine(const QString& path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        settingsError(u"cannot read the password file %1: %2"_s.arg(path, file.errorString()));
    }
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

} // namespace

Config loadConfig(const Invocation& call)
{
    const QString folder = programFolder();
    QString file = call.settingsFile;
    if (file.isEmpty()) {
        file = settingsFilePath(folder);
    } else if (!QFileInfo::exists(file)) {
        // A named file that is not there is a typo, not a request for the defaults.
        settingsError(u"the settings file %1 does not exist"_s.arg(file));
    }
    Settings s = defaultSettings(folder);
    if (!readSettings(file, folder, s)) {
        settingsError(u"cannot read the settings file %1"_s.arg(file));
    }

    Config config;
    config.address = call.url.value_or(s.url);
    config.user = call.user.value_or(s.userName);
    config.password = call.passwordFile.isEmpty() ? s.password : firstLine(call.passwordFile);
    const QString directory = call.directory.value_or(s.directory);
    // Relative to the folder the command runs in (for cron, the home folder).
    config.directory = directory.isEmpty()
                           ? QString()
                           : withTrailingSeparator(QDir::cleanPath(QDir().absoluteFilePath(directory)));
    config.clearDays = clampDays(s.clearDays);
    return config;
}

void requireAddress(const Config& config)
{
    if (config.address.trimmed().isEmpty()) {
        throw Failure(ExitUsage, u"no camera address: set \"URL\" in the settings or give --url"_s);
    }
}

void requireDirectory(const Config& config)
{
    if (config.directory.isEmpty()) {
        throw Failure(ExitUsage, u"no download folder: set \"Directory\" in the settings or give --dir"_s);
    }
    if (!QFileInfo(config.directory).isDir()) {
        throw Failure(ExitUsage, u"the download folder %1 does not exist"_s.arg(config.directory));
    }
}

} // namespace camsd::cli
