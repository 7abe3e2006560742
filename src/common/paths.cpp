/*
 * Completes a folder text so that a file name can be appended to it directly.
 */
#include "common/paths.h"

namespace camsd {

QString withTrailingSeparator(const QString& folderText)
{
    if (folderText.isEmpty() || folderText.endsWith(u'/')) {
        return folderText;
    }
    return folderText + u'/';
}

} // namespace camsd
