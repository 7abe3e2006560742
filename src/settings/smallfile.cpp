#include "settings/smallfile.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace camsd {

SmallFile readSmallFile(const QString& path, qint64 maxBytes)
{
    SmallFile out;
    const QFileInfo info(path);
    if (!info.exists()) {
        out.error = u"it does not exist"_s;
        return out;
    }
    if (!info.isFile()) {
        out.error = u"it is not a regular file"_s;
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    // One byte beyond the bound tells a file that is too large, without reading all of it.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.error = file.errorString();
        return out;
    }
    if (bytes.size() > maxBytes) {
        out.error = u"it is larger than %1 KiB"_s.arg(maxBytes / 1024);
        return out;
    }
    out.bytes = std::move(bytes);
    return out;
}

} // namespace camsd
