#include "cli/config.h"

#include "common/paths.h"
#include "settings/folders.h"
#include "settings/inifile.h"
#include "settings/keyring.h"
#include "settings/settings.h"
#include "settings/smallfile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace camsd::cli {

namespace {

[[noreturn]] void settingsError(const QString& reason)
{
    throw Failure(ExitUsage, reason);
}

QString firstLine(const QString& path)
{
    const SmallFile file = readSmallFile(path);
    if (!file.bytes) {
        settingsError(u"cannot read the password file %1: %2"_s.arg(path, file.error));
    }
    // A file without a newline (printf pw > file) is one line, not an empty one; a line ends at LF,
    // CR LF or a lone CR, as the settings' lines do.
    const QByteArray& bytes = *file.bytes;
    const auto end = std::find_if(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
    const QByteArray line = bytes.first(end - bytes.begin());
    // An empty password is never what a password file means: it was left empty by mistake.
    if (line.isEmpty()) {
        settingsError(u"the password file %1 is empty: its first line holds no password"_s.arg(path));
    }
    return QString::fromUtf8(line);
}

// A file named with --settings must be one: text with an [IP_Cam] section. Anything else would
// silently give the defaults (another camera address, the default login).
void checkSettingsFile(const QString& path)
{
    IniFile ini;
    if (!ini.load(path)) {
        settingsError(u"cannot read the settings file %1: %2"_s.arg(path, ini.errorString()));
    }
    if (!ini.isText()) {
        settingsError(u"%1 is not a settings file: it is not text"_s.arg(path));
    }
    if (!ini.hasSection(u"IP_Cam")) {
        settingsError(u"%1 is not a settings file: it has no [IP_Cam] section"_s.arg(path));
    }
}

// A certificate file that cannot be read would only show later, as a camera whose certificate
// cannot be checked.
void checkCertificateFile(const QString& path)
{
    const SmallFile file = readSmallFile(path);
    if (!file.bytes) {
        settingsError(u"cannot read the certificate file %1: %2"_s.arg(path, file.error));
    }
    if (!file.bytes->contains("-----BEGIN CERTIFICATE-----")) {
        settingsError(u"%1 holds no certificate (PEM, \"-----BEGIN CERTIFICATE-----\")"_s.arg(path));
    }
}

} // namespace

Config loadConfig(const Invocation& call)
{
    // The window's download folder when its settings name none.
    QString downloads = defaultDownloadFolder(QString());
    QString file = call.settingsFile;
    if (file.isEmpty()) {
        // The window's settings, wherever it keeps them.
        const ProgramFolders folders = programFolders();
        downloads = defaultDownloadFolder(folders);
        file = settingsFilePath(folders.config);
    } else if (!QFileInfo::exists(file)) {
        // A named file that is not there is a typo, not a request for the defaults.
        settingsError(u"the settings file %1 does not exist"_s.arg(file));
    } else {
        checkSettingsFile(file);
    }
    Settings s = defaultSettings(downloads);
    QStringList wrong;
    if (!readSettings(file, downloads, s, &wrong)) {
        IniFile ini;
        ini.load(file);
        settingsError(u"cannot read the settings file %1: %2"_s.arg(file, ini.errorString()));
    }
    // A switch that reads as neither on nor off is not guessed at in an unattended run.
    if (!wrong.isEmpty()) {
        settingsError(wrong.join(u"; "_s));
    }

    Config config;
    config.address = call.url.value_or(s.url);
    config.user = call.user.value_or(s.userName);
    config.password = call.passwordFile.isEmpty() ? s.password : firstLine(call.passwordFile);
    if (call.passwordFile.isEmpty() && s.keyring && s.password.isEmpty()) {
        // The name the window stored it under: the settings' own camera and user, not --url's.
        config.keyringEntry = keyringEntry(s.userName, s.url);
    }
    const QString directory = call.directory.value_or(s.directory);
    // Relative to the folder the command runs in (for cron, the home folder).
    config.directory = directory.isEmpty()
                           ? QString()
                           : withTrailingSeparator(QDir::cleanPath(QDir().absoluteFilePath(directory)));
    IniFile ini;
    if (ini.load(file)) {
        config.clearSetting = ini.value(u"IP_Cam", u"Clear");
    }
    config.autoClear = s.autoClear;
    config.settingsFile = file;
    config.caCert = call.caCert.value_or(s.caCert);
    config.pinnedKey = s.pinnedKey;
    if (!config.caCert.isEmpty()) {
        checkCertificateFile(config.caCert);
    }
    return config;
}

int clearDays(const Config& config)
{
    if (!config.clearSetting) {
        return Settings().clearDays;
    }
    bool ok = false;
    const int days = config.clearSetting->toInt(&ok);
    if (!ok || days < 1 || days > 365) {
        settingsError(u"\"Clear\" in the settings is \"%1\": it wants a whole number from 1 to 365"_s.arg(
            *config.clearSetting));
    }
    return days;
}

void requireAddress(const Config& config)
{
    if (config.address.trimmed().isEmpty()) {
        throw Failure(ExitUsage,
                      u"no camera address in %1: set \"URL\" there or give --url"_s.arg(config.settingsFile));
    }
}

void requireDirectory(const Config& config)
{
    if (config.directory.isEmpty()) {
        throw Failure(ExitUsage, u"no download folder: set \"Directory\" in the settings or give --dir"_s);
    }
    const QFileInfo info(config.directory.size() > 1 ? config.directory.chopped(1) : config.directory);
    if (info.exists() && !info.isDir()) {
        throw Failure(ExitUsage, u"the download folder %1 names a file, not a folder"_s.arg(info.filePath()));
    }
    if (!info.isDir()) {
        throw Failure(ExitUsage, u"the download folder %1 does not exist"_s.arg(config.directory));
    }
}

} // namespace camsd::cli
