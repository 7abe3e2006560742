#include "automation/daysave.h"

#include "catalogue/dayindex.h"
#include "common/paths.h"

namespace camsd {

DaySave prepareDaySave(WebCopy& engine, const TransferRequest& login, const QString& address, const QString& folderText, const QString& day,
                       const QString& workDir)
{
    DaySave save;
    const QString folder = withTrailingSeparator(folderText);
    save.dayFolder = folder + day;
    save.folderUsable = isUsableDownloadFolder(folder);
    try {
        save.index = fetchDayIndex(engine, login, address, day, workDir);
    } catch (const DayIndexError& e) {
        save.index.fetch = {false, 200, QString::fromStdString(e.what()), {}};
    }
    if (save.index.fetch.ok) {
        save.batch = downloadBatch(address, folder, save.index.entries, day);
    }
    return save;
}

} // namespace camsd
