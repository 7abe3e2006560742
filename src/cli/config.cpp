#include "cli/config.h"

#include "automation/settingsprofile.h"
#include "settings/folders.h"
#include "settings/keyring.h"
#include "settings/smallfile.h"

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
        settingsError(u"cannot read the password file %1: %2"_s.arg(path, file.error.detail));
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

// A certificate file that cannot be read would only show later, as a camera whose certificate
// cannot be checked.
void checkCertificateFile(const QString& path)
{
    const SmallFile file = readSmallFile(path);
    if (!file.bytes) {
        settingsError(u"cannot read the certificate file %1: %2"_s.arg(path, file.error.detail));
    }
    if (!file.bytes->contains("-----BEGIN CERTIFICATE-----")) {
        settingsError(u"%1 holds no certificate (PEM, \"-----BEGIN CERTIFICATE-----\")"_s.arg(path));
    }
}

} // namespace

Config loadConfig(const Invocation& call, const TransferLimits& limits)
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
    }
    Config config;
    config.settings = readSettings(file, downloads);
    const SettingsRead& read = config.settings;
    if (read.error.failed()) {
        settingsError(u"cannot read the settings file %1: %2"_s.arg(file, read.error.detail));
    }
    // A file named with --settings must be one: anything else would silently give the defaults
    // (another camera address, the default login).
    if (!call.settingsFile.isEmpty() && !read.notSettings.isEmpty()) {
        settingsError(u"%1 is not a settings file: %2"_s.arg(file, read.notSettings));
    }
    // A switch that reads as neither on nor off is not guessed at in an unattended run.
    if (!read.wrong.isEmpty()) {
        settingsError(read.wrong.join(u"; "_s));
    }

    const Settings& s = read.values;
    ProfileOverrides overrides;
    overrides.address = call.url;
    overrides.user = call.user;
    if (!call.passwordFile.isEmpty()) {
        overrides.password = firstLine(call.passwordFile);
    } else if (s.keyring && s.password.isEmpty()) {
        // The name the window stored it under: the settings' own camera and user, not --url's.
        config.keyringEntry = keyringEntry(s.userName, s.url);
    }
    overrides.folder = call.directory;
    // Relative to the folder the command runs in (for cron, the home folder).
    overrides.resolveFolder = true;
    overrides.caCert = call.caCert;
    overrides.limits = limits;
    overrides.retries = call.retries;
    overrides.connections = call.connections;
    overrides.keepFree = call.keepFree;
    config.profile = profileFrom(s, overrides);
    config.settingsFile = file;
    if (!config.profile.tls.caFile.isEmpty()) {
        checkCertificateFile(config.profile.tls.caFile);
    }
    return config;
}

int clearDays(const Config& config)
{
    const std::optional<int> days = camsd::clearDays(config.settings, ClearRule::Refuse);
    if (!days) {
        settingsError(u"\"Clear\" in the settings is \"%1\": it wants a whole number from 1 to 365"_s.arg(
            config.settings.clearText.value_or(QString())));
    }
    return *days;
}

void requireAddress(const Config& config)
{
    if (config.profile.address.trimmed().isEmpty()) {
        throw Failure(ExitUsage,
                      u"no camera address in %1: set \"URL\" there or give --url"_s.arg(config.settingsFile));
    }
}

void requireDirectory(const Config& config)
{
    const QString& directory = config.profile.folder;
    if (directory.isEmpty()) {
        throw Failure(ExitUsage, u"no download folder: set \"Directory\" in the settings or give --dir"_s);
    }
    const QFileInfo info(directory.size() > 1 ? directory.chopped(1) : directory);
    if (info.exists() && !info.isDir()) {
        throw Failure(ExitUsage, u"the download folder %1 names a file, not a folder"_s.arg(info.filePath()));
    }
    if (!info.isDir()) {
        throw Failure(ExitUsage, u"the download folder %1 does not exist"_s.arg(directory));
    }
}

} // namespace camsd::cli
