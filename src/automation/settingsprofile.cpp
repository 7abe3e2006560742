/*
 * Builds the camera profile from the stored settings, each set override taking its setting's
 * place; the folder is optionally made absolute and cleaned, the pinned key always comes from the
 * settings, and the transfer options come from the overrides alone.
 */
#include "automation/settingsprofile.h"

#include "common/paths.h"

#include <QDir>

namespace camsd {

CameraProfile profileFrom(const Settings& settings, const ProfileOverrides& overrides)
{
    CameraProfile p;
    p.address = overrides.address.value_or(settings.url);
    p.user = overrides.user.value_or(settings.userName);
    p.password = overrides.password.value_or(settings.password);
    p.tls = {overrides.caCert.value_or(settings.caCert), settings.pinnedKey};
    const QString folder = overrides.folder.value_or(settings.directory);
    p.folder = withTrailingSeparator(overrides.resolveFolder && !folder.isEmpty()
                                         ? QDir::cleanPath(QDir().absoluteFilePath(folder))
                                         : folder);
    // p.folder is compared in the form withTrailingSeparator returned, so ownFolder matches only
    // when given in that same form.
    p.makeDownloadFolder = !overrides.ownFolder.isEmpty() && p.folder == overrides.ownFolder;
    p.workDir = overrides.workDir;
    p.limits = overrides.limits;
    p.retries = overrides.retries;
    p.connections = overrides.connections;
    p.keepFree = overrides.keepFree;
    return p;
}

} // namespace camsd
